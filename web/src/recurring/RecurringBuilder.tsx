// The form that creates or changes a recurring send: a sentence reading it
// back, the fields, the next five dates worked out here, and the save buttons.
import { useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import type { RecurringSend, RecurringSendDetail } from '../bridge/recurringTypes';
import { Button, useDiscardGuard } from '../ui';
import { CadenceChoice } from './CadenceChoice';
import { DateCard } from './DateCard';
import { EndsField } from './EndsField';
import { FormSection as Section } from './FormSection';
import { ReadBack } from './ReadBack';
import { RecipientPicker } from './RecipientPicker';
import { TimeZonePicker } from './TimeZonePicker';
import { cadencePhrase, peopleText } from './display';
import { autoVariablesUsed, firstMissing, formEdited, formOfSend, newForm, recurringInput, variablesToFill, type MissingField, type RecurringForm } from './form';
import { previewDates } from './preview';
import styles from './RecurringBuilder.module.css';

type SaveKind = 'save' | 'paused' | 'active';

/** Scrolls a section smoothly to the top and focuses its first control without scrolling again. */
function jumpTo(section: RefObject<HTMLElement | null>) {
  const el = section.current;
  if (!el) return;
  el.scrollIntoView({ behavior: 'smooth', block: 'start' });
  el.querySelector<HTMLElement>('input, select, button')?.focus({ preventScroll: true });
}

/** The control that holds a missing field, found inside the builder: the first of its choices that is there. */
function missingControl(builder: HTMLElement, field: MissingField): HTMLElement | null {
  const byId = (id: string) => `[data-testid="${CSS.escape(id)}"]`;
  const choices = typeof field === 'object' ? [byId(`rec-var-${field.variable}`)] : {
    name: [byId('rec-name')],
    // Without published templates the section holds only the hint saying so: it is shown instead.
    template: [byId('rec-template'), 'section[aria-labelledby="rec-template-label"]'],
    to: [byId('rec-to')],
    repeats: ['[data-testid^="cadence-"][aria-checked="true"]', '[data-testid^="cadence-"]'],
    time: [byId('rec-time')],
    timezone: [byId('rec-tz')],
    startsOn: [byId('rec-start')],
    endCount: [byId('rec-end-count')],
    endOn: [byId('rec-end-on')],
  }[field];
  for (const selector of choices) {
    const found = builder.querySelector<HTMLElement>(selector);
    if (found) return found;
  }
  return null;
}

/** Takes the user to the field the footer asks for: in view above the footer, with the focus. */
function jumpToMissing(builder: HTMLElement | null, field: MissingField) {
  const control = builder && missingControl(builder, field);
  if (!control) return;
  control.scrollIntoView({ behavior: 'smooth', block: 'center' });
  control.focus({ preventScroll: true });
}

export interface RecurringBuilderProps {
  account: AccountView;
  existing: RecurringSendDetail | null;
  onCancel: () => void;
  onSaved: (send: RecurringSend, created: boolean) => void;
}

export function RecurringBuilder({ account, existing, onCancel, onSaved }: RecurringBuilderProps) {
  const accountId = account.id;
  const [opened] = useState<RecurringForm>(() => (existing ? formOfSend(existing) : newForm()));
  const [form, setForm] = useState<RecurringForm>(opened);
  const builder = useRef<HTMLDivElement>(null);
  const [openedAt] = useState(() => Date.now());
  const [saving, setSaving] = useState<SaveKind | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  const refs = { template: useRef<HTMLElement>(null), to: useRef<HTMLElement>(null), repeats: useRef<HTMLElement>(null), time: useRef<HTMLElement>(null) };
  const change = (patch: Partial<RecurringForm>) => setForm((f) => ({ ...f, ...patch }));
  const nameField = useRef<HTMLInputElement>(null);

  // The builder takes the keyboard when it opens and gives it back to what
  // opened it (the New or Edit button) when it closes.
  useEffect(() => {
    const opener = document.activeElement;
    nameField.current?.focus();
    return () => {
      if (opener instanceof HTMLElement && opener !== document.body && opener.isConnected) opener.focus();
    };
  }, []);

  const templates = useQuery({ queryKey: ['templates', accountId], queryFn: () => engineApi.templates(accountId), staleTime: 30_000 });
  const template = useQuery({
    queryKey: ['template', accountId, form.templateId],
    queryFn: () => engineApi.template(accountId, form.templateId),
    enabled: form.templateId !== '',
    staleTime: 30_000,
  });
  const detail = form.templateId && template.data?.id === form.templateId ? template.data : undefined;

  const preview = useMemo(
    () => previewDates(form, openedAt, existing?.runCount ?? 0, 5),
    // Only the rule and end members move the dates; typing a name or a value does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `form` is read for exactly these members
    [form.frequency, form.weekday, form.time, form.timezone, form.startsOn, form.businessDaysOnly, form.endKind, form.endAfterCount, form.endOn, openedAt, existing?.runCount],
  );
  const toFill = variablesToFill(form, detail, existing);
  const autoUsed = autoVariablesUsed(detail);
  const listed = templates.data?.find((t) => t.id === form.templateId);
  const templateName = listed?.name ?? (existing && existing.template.id === form.templateId ? existing.template.name : undefined) ?? detail?.name;
  // The field the footer asks for may sit far below the fold: the footer's words take the user to it.
  const asked = firstMissing(form, preview, toFill);
  const missing = asked?.text ?? '';
  const unnamed = form.recipients.filter((r) => !r.name?.trim()).length;

  const save = async (kind: SaveKind) => {
    setSaving(kind);
    setSaveError(null);
    try {
      const input = recurringInput(form, detail ? [...detail.required, ...detail.optional] : null);
      if (existing) onSaved(await engineApi.recurringUpdate(accountId, existing.id, input), false);
      else onSaved(await engineApi.recurringCreate(accountId, { ...input, status: kind === 'paused' ? 'paused' : 'active' }), true);
    } catch (error) {
      setSaveError(errorText(error));
    } finally {
      setSaving(null);
    }
  };

  // Cancel and Escape ask before a form with edits is thrown away; while a save runs, neither closes it.
  // Text typed into To that is no address yet stays in its field, outside the form, and counts too.
  const typedTo = () => (builder.current?.querySelector<HTMLInputElement>('[data-testid="rec-to"]')?.value.trim() ?? '') !== '';
  const { requestClose, question } = useDiscardGuard(() => formEdited(opened, form) || typedTo(), onCancel, translate('recurring.discardWhat'));

  const showExistingTemplate = existing && !templates.data?.some((t) => t.id === existing.template.id);
  const noTemplates = templates.isSuccess && templates.data.length === 0 && !form.templateId;
  const zone = form.timezone;

  return (
    <div ref={builder} className={styles.builder} data-testid="recurring-builder"
      onKeyDown={(e) => {
        // Escape leaves the builder unless a control inside used it (a list closing).
        if (e.key !== 'Escape' || e.defaultPrevented) return;
        e.preventDefault();
        if (saving === null) requestClose();
      }}>
      {/* While a save runs the form takes no edits: its answer closes the builder, and a newer text would go with it. */}
      <div className={styles.scroll} inert={saving !== null}>
        <div className={styles.column}>
          <h2 className={styles.heading}>{translate(existing ? 'recurring.desktop.editTitle' : 'recurring.new')}</h2>
          <ReadBack parts={[
            { words: translate('recurring.desktop.sentence.send') },
            { value: templateName ?? translate('recurring.desktop.sentence.aTemplate'), muted: !templateName, onClick: () => jumpTo(refs.template) },
            { words: translate('recurring.desktop.sentence.to') },
            { value: form.recipients.length ? peopleText(form.recipients.length) : translate('recurring.desktop.sentence.nobody'), muted: !form.recipients.length, onClick: () => jumpTo(refs.to) },
            { value: cadencePhrase(form.frequency, form.weekday, form.businessDaysOnly), onClick: () => jumpTo(refs.repeats) },
            { words: translate('recurring.desktop.sentence.at') },
            { value: form.time || '--:--', onClick: () => jumpTo(refs.time) },
          ]} />

          <div className={styles.section}>
            <label htmlFor="rec-name" className={styles.label}>{translate('recurring.name')}</label>
            <input id="rec-name" ref={nameField} data-testid="rec-name" className={styles.input} maxLength={120} placeholder={translate('recurring.namePlaceholder')}
              value={form.name} onChange={(e) => change({ name: e.target.value })} />
          </div>

          <Section sectionRef={refs.template} labelId="rec-template-label" label={translate('recurring.template')}>
            {noTemplates ? (
              <div className={styles.hint}>{translate('recurring.templateNone')}</div>
            ) : (
              <select id="rec-template" data-testid="rec-template" aria-labelledby="rec-template-label" className={styles.input} value={form.templateId}
                onChange={(e) => {
                  const id = e.target.value;
                  const name = templates.data?.find((t) => t.id === id)?.name ?? (existing?.template.id === id ? existing.template.name : '');
                  setForm((f) => ({ ...f, templateId: id, name: f.name === '' ? name : f.name }));
                }}>
                <option value="">{translate('recurring.templatePick')}</option>
                {showExistingTemplate ? <option value={existing.template.id}>{existing.template.name}</option> : null}
                {(templates.data ?? []).map((t) => <option key={t.id} value={t.id}>{t.name}</option>)}
              </select>
            )}
            {templates.isError ? <div className={styles.error}>{errorText(templates.error)}</div> : null}
          </Section>

          {form.templateId ? (
            <div className={styles.section}>
              <label htmlFor="rec-subject" className={styles.label}>{translate('recurring.subject')}</label>
              <input id="rec-subject" data-testid="rec-subject" className={styles.input} maxLength={500}
                placeholder={detail?.subject || translate('recurring.subjectPlaceholder')} value={form.subject} onChange={(e) => change({ subject: e.target.value })} />
            </div>
          ) : null}

          <Section sectionRef={refs.to} labelId="rec-to-label" label={translate('recurring.to')}>
            <RecipientPicker accountId={accountId} recipients={form.recipients} onChange={(recipients) => change({ recipients })} labelledBy="rec-to-label" />
            <div className={styles.hint}>{translate('recurring.toHint')}</div>
            {(autoUsed.includes('first_name') || autoUsed.includes('name')) && unnamed > 0 ? (
              <div className={styles.warn}>{translate('recurring.toNoName', { count: unnamed })}</div>
            ) : null}
          </Section>

          <Section sectionRef={refs.repeats} labelId="rec-repeats-label" label={translate('recurring.freq.label')}>
            <CadenceChoice frequency={form.frequency} weekday={form.weekday} onFrequency={(frequency) => change({ frequency })} onWeekday={(weekday) => change({ weekday })} />
          </Section>

          <section ref={refs.time} className={styles.row3}>
            <div className={styles.section}>
              <label htmlFor="rec-time" className={styles.label}>{translate('recurring.time')}</label>
              <input id="rec-time" data-testid="rec-time" type="time" step={60} className={styles.input} value={form.time}
                onChange={(e) => change({ time: e.target.value.slice(0, 5) })} />
            </div>
            <div className={styles.section}>
              <span id="rec-tz-label" className={styles.label}>{translate('recurring.timezone')}</span>
              <TimeZonePicker value={form.timezone} onChange={(timezone) => change({ timezone })} labelledBy="rec-tz-label" />
            </div>
            <div className={styles.section}>
              <label htmlFor="rec-start" className={styles.label}>{translate('recurring.startsOn')}</label>
              <input id="rec-start" data-testid="rec-start" type="date" className={styles.input} value={form.startsOn}
                onChange={(e) => change({ startsOn: e.target.value })} />
            </div>
          </section>

          <div className={styles.switchRow}>
            <button type="button" role="switch" aria-checked={form.businessDaysOnly} aria-labelledby="rec-business-label" className={styles.switch}
              data-testid="rec-business" onClick={() => change({ businessDaysOnly: !form.businessDaysOnly })}>
              <span className={styles.knob} />
            </button>
            <span className={styles.switchText}>
              <span id="rec-business-label">{translate('recurring.businessDays')}</span>
              <span className={styles.hint}>
                {translate(form.frequency === 'daily' ? 'recurring.businessDaysHintDaily' : 'recurring.businessDaysHintOther')}
              </span>
            </span>
          </div>

          <div className={styles.section}>
            <span id="rec-ends-label" className={styles.label}>{translate('recurring.ends.label')}</span>
            <EndsField kind={form.endKind} count={form.endAfterCount} onDate={form.endOn} startsOn={form.startsOn} onChange={change} />
          </div>

          {form.templateId && (toFill.length > 0 || autoUsed.length > 0) ? (
            <div className={styles.section}>
              <span className={styles.label}>{translate('recurring.variables')}</span>
              {toFill.map((name) => (
                <div key={name} className={styles.variable}>
                  <span className={styles.tag}>{`{{${name}}}`}</span>
                  <input className={styles.input} data-testid={`rec-var-${name}`} aria-label={name} value={form.variables[name] ?? ''}
                    onChange={(e) => setForm((f) => ({ ...f, variables: { ...f.variables, [name]: e.target.value } }))} />
                </div>
              ))}
              {autoUsed.length > 0 ? (
                <div className={styles.hint}>{translate('recurring.variablesAuto', { tags: autoUsed.map((n) => `{{${n}}}`).join(', ') })}</div>
              ) : null}
            </div>
          ) : null}

          <div className={styles.section}>
            <span className={styles.label}>{translate('recurring.upcoming')}</span>
            {preview.dates.length > 0 ? (
              <div className={styles.dates} data-testid="recurring-upcoming">
                {preview.dates.map((t) => <DateCard key={t} at={new Date(t).toISOString()} zone={zone} tone="draft" width={64} caption />)}
              </div>
            ) : (
              <div className={preview.problem ? styles.error : styles.hint} data-testid="recurring-upcoming-none">
                {preview.problem ?? translate('recurring.upcomingNone')}
              </div>
            )}
          </div>

          {saveError ? <div className={styles.alert} role="alert">{saveError}</div> : null}
        </div>
      </div>
      <div className={styles.footer}>
        <span className={styles.missing} data-testid="recurring-missing">
          {asked ? (
            <button type="button" className={styles.missingJump} data-testid="recurring-missing-jump" onClick={() => jumpToMissing(builder.current, asked.field)}>
              {missing}
            </button>
          ) : null}
        </span>
        <Button variant="secondary" disabled={saving !== null} onClick={requestClose}>{translate('recurring.cancel')}</Button>
        {existing ? (
          <Button icon="check" disabled={saving !== null || missing !== ''} onClick={() => void save('save')} data-testid="recurring-save">
            {translate('recurring.save')}
          </Button>
        ) : (
          <>
            <Button variant="secondary" disabled={saving !== null || missing !== ''} onClick={() => void save('paused')} data-testid="recurring-save-paused">
              {translate('recurring.createPaused')}
            </Button>
            <Button icon="repeat" disabled={saving !== null || missing !== ''} onClick={() => void save('active')} data-testid="recurring-create">
              {translate('recurring.create')}
            </Button>
          </>
        )}
      </div>
      {/* Inside the builder, so an Escape the question takes comes to the same close, which then keeps editing. */}
      {question}
    </div>
  );
}
