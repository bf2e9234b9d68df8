// Write to many's compose column: the sender, who it goes to, the text or a published template,
// the merge fields and the opening lines. The subject and body are fields of the draft store, so a
// keystroke repaints them alone and never this column.
import type { RefObject } from 'react';
import type { WorkspaceMailbox } from '../../workspace';
import type { OpeningLineWriterState } from '../ai';
import type { DraftStore } from './draftText';
import { DraftTextField } from './DraftTextField';
import { MergeFieldPicker } from './MergeFieldPicker';
import { OpeningLinesBox } from './OpeningLinesBox';
import { RecipientSummary } from './RecipientSummary';
import type { WtmMode } from './writeToMany';
import styles from './WriteToManyDialog.module.css';

export interface ComposeColumnProps {
  store: DraftStore;
  subjectRef: RefObject<HTMLInputElement | null>;
  bodyRef: RefObject<HTMLTextAreaElement | null>;
  mode: WtmMode;
  canSend: WorkspaceMailbox[];
  mailboxesLoaded: boolean;
  /** Why the sending addresses could not be read, or null. */
  mailboxesError: string | null;
  sender: string | null;
  sentAs: string | null;
  recipientsLoaded: boolean;
  recipientsError: string | null;
  peopleTotal: number;
  /** Recipients the service named whose record did not read: never sent to, and said. */
  unreadable: number;
  companies: number;
  selectionTitle: string;
  ready: number;
  skipped: number;
  leftOut: number;
  templates: { id: string; name: string }[] | undefined;
  templatesError: string | null;
  templateId: string;
  templateError: string | null;
  usesLine: boolean;
  writing: { done: number; total: number } | null;
  writer: OpeningLineWriterState;
  onSender: (address: string) => void;
  onMode: (mode: WtmMode) => void;
  onTemplate: (id: string) => void;
  onFocusSubject: () => void;
  onFocusBody: () => void;
  onInsert: (text: string, select: [number, number] | null) => void;
  onWriteLines: () => void;
  onStopWriting: () => void;
}

export function ComposeColumn({
  store, subjectRef, bodyRef, mode, canSend, mailboxesLoaded, mailboxesError, sender, sentAs, recipientsLoaded, recipientsError, peopleTotal, unreadable, companies, selectionTitle, ready, skipped, leftOut,
  templates, templatesError, templateId, templateError, usesLine, writing, writer, onSender, onMode, onTemplate, onFocusSubject, onFocusBody, onInsert, onWriteLines, onStopWriting,
}: ComposeColumnProps) {
  return (
    <div className={styles.compose}>
      {canSend.length > 0 ? (
        <div className={styles.field}>
          <label htmlFor="wtm-from" className={styles.label}>From</label>
          <select id="wtm-from" className={`ornevo-input ${styles.input}`} value={sender ?? ''} onChange={(e) => onSender(e.target.value)}>
            {canSend.map((m) => <option key={m.address} value={m.address}>{m.address}</option>)}
          </select>
          {sentAs ? <span className={styles.hint} data-testid="wtm-sent-as">{`Sent as ${sentAs}.`}</span> : null}
        </div>
      ) : (
        <div className={styles.field}>
          <span className={styles.label}>From</span>
          {mailboxesError ? <span className={styles.error} role="alert" data-testid="wtm-mailboxes-error">{mailboxesError}</span> : !mailboxesLoaded ? <span className={styles.hint}>Loading your addresses…</span> : (
            <span className={styles.hint}>None of your addresses can send yet. <a href="/inbox">Open Inbox</a></span>
          )}
        </div>
      )}
      <RecipientSummary loaded={recipientsLoaded} error={recipientsError} peopleTotal={peopleTotal} unreadable={unreadable} companies={companies} selectionTitle={selectionTitle}
        ready={ready} skipped={skipped} leftOut={leftOut} />
      <div className={styles.tabs} role="tablist" aria-label="What to send">
        {(['write', 'template'] as const).map((m) => (
          <button key={m} type="button" role="tab" aria-selected={mode === m} className={styles.tab} data-testid={`wtm-mode-${m}`} onClick={() => onMode(m)}>
            {m === 'write' ? 'Write' : 'Use a template'}
          </button>
        ))}
      </div>
      {mode === 'template' ? (
        <div className={styles.field}>
          <label htmlFor="wtm-template" className={styles.label}>Template</label>
          <select id="wtm-template" className={`ornevo-input ${styles.input}`} value={templateId} onChange={(e) => onTemplate(e.target.value)}>
            <option value="">{templatesError ? 'No templates' : templates === undefined ? 'Loading…' : 'Pick a published template'}</option>
            {(templates ?? []).map((t) => <option key={t.id} value={t.id}>{t.name}</option>)}
          </select>
          <span className={styles.hint}>
            {templates !== undefined && templates.length === 0
              ? 'No published templates yet. Publish one under Templates, or write the email here.'
              : 'Its {{company.*}} and {{contact.*}} fields are filled for each person, like the text.'}
          </span>
          {templatesError ? <span className={styles.error} role="alert">{templatesError}</span> : null}
          {templateError ? <span className={styles.error}>{templateError}</span> : null}
        </div>
      ) : null}
      <div className={styles.field}>
        <label htmlFor="wtm-subject" className={styles.label}>Subject</label>
        <DraftTextField id="wtm-subject" store={store} field="subject" fieldRef={subjectRef} className={`ornevo-input ${styles.input}`} onFocus={onFocusSubject} />
      </div>
      {mode === 'write' ? (
        <div className={styles.field}>
          <label htmlFor="wtm-body" className={styles.label}>Email</label>
          <DraftTextField multiline id="wtm-body" store={store} field="body" fieldRef={bodyRef} className={`ornevo-input ${styles.input} ${styles.body}`} rows={12}
            onFocus={onFocusBody} />
          <span className={styles.hint}>
            Write <code>{'{{company.city|your city}}'}</code> to give anyone without a value a fallback — otherwise they are skipped. Ornevo adds
            your postal address and an unsubscribe link to every copy.
          </span>
        </div>
      ) : null}
      <MergeFieldPicker testId="wtm-fields" label="Insert a field" onInsert={onInsert}
        hint="Goes where your cursor was, with a fallback for anyone without a value — it is selected, so type to change it" />
      {usesLine ? <OpeningLinesBox writing={writing} writer={writer} onWriteLines={onWriteLines} onStopWriting={onStopWriting} /> : null}
    </div>
  );
}
