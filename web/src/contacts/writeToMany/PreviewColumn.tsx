// Write to many's preview column: the email as the person shown gets it (only theirs is rendered,
// whatever the number of recipients), their opening line, and everyone with their state.
import { Badge } from '../../ui';
import type { Recipient } from '../../workspace';
import { templatePreviewHtml, type MergeValues } from '../../workspace/mergeFields';
import { DraftPreview } from './DraftPreview';
import type { DraftStore } from './draftText';
import { PersonLine } from './PersonLine';
import { RecipientList } from './RecipientList';
import { TemplatePreviewFrame } from './TemplatePreviewFrame';
import type { readyTemplate } from './wtmChoices';
import type { LineOverride, RecipientState, WtmMode } from './writeToMany';
import styles from './WriteToManyDialog.module.css';

export interface PreviewColumnProps {
  store: DraftStore;
  mode: WtmMode;
  template: ReturnType<typeof readyTemplate>;
  people: Recipient[];
  states: RecipientState[];
  previewAt: number;
  person: Recipient | null;
  personValues: MergeValues | undefined;
  sender: string | null;
  sentAs: string | null;
  usesLine: boolean;
  override: LineOverride | undefined;
  missing: string | null;
  noPostalAddress: boolean;
  noSender: boolean;
  /** Why the workspace could not be read, so its postal address is not known, or null. */
  workspaceError: string | null;
  onShow: (id: string | null) => void;
  onToggle: (id: string) => void;
  onEditLine: (id: string, text: string) => void;
  onAnotherLine: (id: string) => void;
}

export function PreviewColumn({
  store, mode, template, people, states, previewAt, person, personValues, sender, sentAs, usesLine, override, missing, noPostalAddress, noSender, workspaceError, onShow, onToggle, onEditLine, onAnotherLine,
}: PreviewColumnProps) {
  return (
    <div className={styles.preview}>
      <div className={styles.previewHead}>
        <span data-testid="wtm-preview-label">
          {person ? `Preview for ${person.name || person.email}${person.company ? ` · ${person.company.name}` : ''}` : 'Preview'}
        </span>
        <span className={styles.row}>
          <button type="button" className={styles.step} aria-label="Previous person" data-testid="wtm-previous" disabled={previewAt <= 0} onClick={() => onShow(people[previewAt - 1]?.contactId ?? null)}>‹</button>
          <span>{people.length ? `${previewAt + 1}/${people.length}` : '0/0'}</span>
          <button type="button" className={styles.step} aria-label="Next person" data-testid="wtm-next" disabled={previewAt >= people.length - 1} onClick={() => onShow(people[previewAt + 1]?.contactId ?? null)}>›</button>
        </span>
      </div>
      <div className={styles.card} data-testid="wtm-preview">
        <div className={styles.meta}><span>From</span><span>{sender ? (sentAs ? `${sentAs} <${sender}>` : sender) : '—'}</span></div>
        <div className={styles.meta}><span>To</span><span data-testid="wtm-preview-to">{person?.email ?? '—'}</span></div>
        <div className={styles.meta}><span>Subject</span><span data-testid="wtm-preview-subject"><DraftPreview store={store} field="subject" values={personValues} /></span></div>
        {mode === 'template' ? (
          template && person ? <TemplatePreviewFrame html={templatePreviewHtml(template.html, personValues)} /> : <p className={styles.hint}>Pick a template to see it here.</p>
        ) : (
          <div className={styles.previewBody} data-testid="wtm-preview-body">
            <DraftPreview store={store} field="body" values={personValues} />
            <p className={styles.hint}>Your postal address and an unsubscribe link go below this.</p>
          </div>
        )}
        {usesLine && person?.company ? (
          <PersonLine line={String(personValues?.['ai.opening_line'] ?? '')} override={override} profileLines={person.openingLines.length}
            onEdit={(t) => onEditLine(person.contactId, t)} onAnother={() => onAnotherLine(person.contactId)} />
        ) : null}
      </div>
      <div className={styles.everyone}>
        <span className={styles.label}>Everyone</span>
        {missing ? <span className={styles.missing} data-testid="wtm-missing">{missing}</span> : null}
      </div>
      <RecipientList people={people} states={states} onPreview={onShow} onToggle={onToggle} />
      {noPostalAddress ? (
        <p className={styles.warning}><Badge kind="amber">no postal address</Badge> Marketing email must carry your company’s postal address. Add it under <a href="/settings">Settings › Workspace</a>.</p>
      ) : null}
      {workspaceError ? (
        <p className={styles.warning} role="alert" data-testid="wtm-workspace-error"><Badge kind="amber">postal address unknown</Badge> The workspace could not be read, so its postal address could not be checked. {workspaceError}</p>
      ) : null}
      {noSender ? (
        <p className={styles.warning}><Badge kind="amber">no sender</Badge> None of your addresses can send yet.</p>
      ) : null}
    </div>
  );
}
