// The builder's form: its start values, what is still missing, and the flat
// input that create and update send (the service turns it into rule and end).
import { translate } from '../catalog/catalog';
import type { RecurringRecipient, RecurringSendDetail, TemplateDetail } from '../bridge/recurringTypes';
import { parseDay, ruleFault, ruleOfForm, type Preview, type PreviewForm, type RuleField } from './preview';
import { deviceTimeZone } from './timezones';

export interface RecurringForm extends PreviewForm {
  name: string;
  templateId: string;
  subject: string;
  variables: Record<string, string>;
  recipients: RecurringRecipient[];
}

/** Filled in for each recipient when the send goes out: never asked for, never sent. */
export const autoVariables = ['email', 'name', 'first_name', 'unsubscribe_url', 'postal_address'] as const;
const isAuto = (name: string) => (autoVariables as readonly string[]).includes(name);

const pad = (n: number) => String(n).padStart(2, '0');

export function newForm(now: Date = new Date(), zone: string = deviceTimeZone()): RecurringForm {
  return {
    name: '', templateId: '', subject: '', variables: {}, recipients: [],
    frequency: 'month_end', weekday: ((now.getDay() + 6) % 7) + 1, time: '09:00', timezone: zone,
    startsOn: `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`,
    businessDaysOnly: false, endKind: 'never', endAfterCount: '12', endOn: '',
  };
}

function valueText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v === null || v === undefined) return '';
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

export function formOfSend(send: RecurringSendDetail): RecurringForm {
  return {
    name: send.name,
    templateId: send.template.id,
    subject: send.subject ?? '',
    variables: Object.fromEntries(Object.entries(send.variables ?? {}).map(([k, v]) => [k, valueText(v)])),
    recipients: send.recipients.map((r) => ({ email: r.email, name: r.name ?? null, contactId: r.contactId ?? null })),
    frequency: send.rule.frequency,
    weekday: send.rule.weekday ?? 1,
    time: send.rule.time,
    timezone: send.rule.timezone,
    startsOn: send.rule.startsOn,
    businessDaysOnly: send.rule.businessDaysOnly,
    endKind: send.end.kind,
    endAfterCount: send.end.afterCount ? String(send.end.afterCount) : '12',
    endOn: send.end.onDate ?? '',
  };
}

/** The variables the user fills: the template's required ones, or the existing send's while the template loads. */
export function variablesToFill(form: RecurringForm, detail: TemplateDetail | undefined, existing: RecurringSendDetail | null): string[] {
  const names = detail ? detail.required : existing && existing.template.id === form.templateId ? Object.keys(existing.variables ?? {}) : [];
  return names.filter((n) => !isAuto(n));
}

export function autoVariablesUsed(detail: TemplateDetail | undefined): string[] {
  if (!detail) return [];
  return autoVariables.filter((n) => detail.required.includes(n) || detail.optional.includes(n));
}

/** The field a missing text asks for: one of the form's, or the template variable of that name. */
export type MissingField = 'name' | 'template' | 'to' | RuleField | 'endCount' | 'endOn' | { variable: string };

/** The first thing still missing, with the field that holds it, or null when nothing is. */
export function firstMissing(form: RecurringForm, preview: Preview, toFill: string[]): { text: string; field: MissingField } | null {
  if (!form.name.trim()) return { text: translate('recurring.desktop.missing.name'), field: 'name' };
  if (!form.templateId) return { text: translate('recurring.desktop.missing.template'), field: 'template' };
  if (form.recipients.length === 0) return { text: translate('recurring.desktop.missing.people'), field: 'to' };
  if (preview.problem) return { text: preview.problem, field: ruleFault(ruleOfForm(form))?.field ?? 'repeats' };
  if (form.endKind === 'after') {
    const n = Number(form.endAfterCount);
    if (!(Number.isInteger(n) && n >= 1 && n <= 1000)) return { text: translate('recurring.desktop.missing.count'), field: 'endCount' };
  }
  if (form.endKind === 'on' && parseDay(form.endOn) === null) return { text: translate('recurring.desktop.missing.endDate'), field: 'endOn' };
  const blank = blankVariable(form, toFill);
  if (blank !== null) return { text: translate('recurring.desktop.missing.value', { tag: blank }), field: { variable: blank } };
  return null;
}

export function missingText(form: RecurringForm, preview: Preview, toFill: string[]): string {
  return firstMissing(form, preview, toFill)?.text ?? '';
}

/**
 * Whether the form holds an edit that closing it would throw away: any member changed since it
 * opened. Surrounding spaces of the name and subject and blank variable values count as nothing.
 */
export function formEdited(opened: RecurringForm, form: RecurringForm): boolean {
  // Every member is compared, so a member added to the form is never left out of the question.
  const kept = (f: RecurringForm): Record<string, unknown> => ({
    ...f,
    name: f.name.trim(),
    subject: f.subject.trim(),
    variables: Object.entries(f.variables).filter(([, v]) => v.trim() !== '').sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)),
  });
  const [a, b] = [kept(opened), kept(form)];
  return [...new Set([...Object.keys(a), ...Object.keys(b)])].some((k) => JSON.stringify(a[k]) !== JSON.stringify(b[k]));
}

/** The first variable to fill that is still blank, or null. */
export function blankVariable(form: RecurringForm, toFill: string[]): string | null {
  return toFill.find((name) => !(form.variables[name] ?? '').trim()) ?? null;
}

/** The input of create and the patch of update; `names` are the template's variable names once its detail is there. */
export function recurringInput(form: RecurringForm, names: string[] | null): Record<string, unknown> {
  const subject = form.subject.trim();
  const variables = Object.fromEntries(
    Object.entries(form.variables).filter(([k, v]) => v.trim() !== '' && !isAuto(k) && (names === null || names.includes(k))),
  );
  return {
    name: form.name.trim(),
    templateId: form.templateId,
    subject: subject === '' ? null : subject,
    variables,
    recipients: form.recipients,
    frequency: form.frequency,
    weekday: form.frequency === 'weekly' ? form.weekday : null,
    time: form.time,
    timezone: form.timezone,
    startsOn: form.startsOn,
    businessDaysOnly: form.businessDaysOnly,
    endKind: form.endKind,
    endAfterCount: form.endKind === 'after' ? Number(form.endAfterCount) : null,
    endOn: form.endKind === 'on' ? form.endOn : null,
  };
}
