// The decisions of Write to many: each recipient's effective values and state,
// the sender, why sending or saving is blocked, the opening lines to send, and
// the suggested template name. Pure, so the dialog only draws them.
import type { Recipient, WorkspaceMailbox } from '../../workspace';
import { fieldsWithoutFallback, missingOf, placeholders, templateOnlyPreview, unknownFields, withOpeningLine, type MergeValues } from '../../workspace/mergeFields';

export type WtmMode = 'write' | 'template';

export interface LineOverride { text: string; source: 'ai' | 'edited' }

export interface RecipientChoices {
  excluded: ReadonlySet<string>;
  overrides: Readonly<Record<string, LineOverride>>;
  lineIndex: Readonly<Record<string, number>>;
}

export type RecipientState = { state: 'ready' | 'skip' | 'out'; text: string; missing: string[] };

const openingLinePattern = /\{\{\s*ai\.opening_line\s*(\|[^}]*)?\}\}/;

/** The texts a send is checked over: the subject and either the body or the template's HTML. */
export function checkedTexts(mode: WtmMode, subject: string, body: string, templateHtml: string | null): string[] {
  return mode === 'template' ? [subject, templateHtml ?? ''] : [subject, body];
}

export function usesOpeningLine(texts: readonly string[]): boolean {
  return texts.some((t) => openingLinePattern.test(t));
}

/** Fields no one can fill; in template mode the template-only ones are the service's to add. */
export function unknownOf(mode: WtmMode, texts: readonly string[]): string[] {
  const unknown = unknownFields(texts);
  return mode === 'template' ? unknown.filter((f) => !(f in templateOnlyPreview)) : unknown;
}

/** The recipient's values with the opening line it will get: the user's or AI's, else its profile line. */
export function effectiveValues(r: Recipient, choices: RecipientChoices): MergeValues {
  const override = choices.overrides[r.contactId];
  if (override) return withOpeningLine(r.values, override.text);
  if (r.openingLines.length === 0) return r.values;
  const index = choices.lineIndex[r.contactId] ?? 0;
  return withOpeningLine(r.values, r.openingLines[index % r.openingLines.length]);
}

/**
 * The fields a person's copy needs a value for: those the texts use without a fallback; in template
 * mode not the template-only ones, which the service adds. Unknown fields block the send instead.
 */
export function neededFields(mode: WtmMode, texts: readonly string[]): string[] {
  const fields = fieldsWithoutFallback(texts);
  return mode === 'template' ? fields.filter((f) => !(f in templateOnlyPreview)) : fields;
}

/** A person's state against the needed fields of the texts (`neededFields`), read once for everyone. */
export function recipientStateFor(r: Recipient, choices: RecipientChoices, needed: readonly string[]): RecipientState {
  if (!r.sendable) return { state: 'skip', text: r.reason || 'Can’t be written to.', missing: [] };
  if (choices.excluded.has(r.contactId)) return { state: 'out', text: 'Left out', missing: [] };
  const missing = needed.length === 0 ? [] : missingOf(needed, effectiveValues(r, choices));
  if (missing.length > 0) return { state: 'skip', text: `No value for ${missing.map((f) => `{{${f}}}`).join(', ')}`, missing };
  return { state: 'ready', text: 'Ready', missing: [] };
}

export function recipientState(r: Recipient, choices: RecipientChoices, mode: WtmMode, texts: readonly string[]): RecipientState {
  return recipientStateFor(r, choices, neededFields(mode, texts));
}

/** The chosen sending address, else the user's own, else the first that can send. */
export function chooseSender(mailboxes: readonly WorkspaceMailbox[] | null, chosen: string | null, userEmail: string | null): string | null {
  const can = (mailboxes ?? []).filter((m) => !m.archived && m.canSend).map((m) => m.address);
  if (chosen && can.includes(chosen)) return chosen;
  const own = userEmail ? can.find((a) => a.toLowerCase() === userEmail.toLowerCase()) : undefined;
  return own ?? can[0] ?? null;
}

/**
 * The name the copies go out under for a sender: the name this app keeps for that address, else the
 * workspace user's name when the sender is the user's own address, else none. The user's name is never
 * put on an address of someone else.
 */
export function senderName(
  sender: string | null,
  accounts: readonly { address: string; displayName: string }[],
  user: { email: string; name: string } | null,
): string | null {
  if (!sender) return null;
  const same = (a: string) => a.toLowerCase() === sender.toLowerCase();
  const own = accounts.find((a) => same(a.address))?.displayName.trim();
  if (own) return own;
  return user?.name && same(user.email) ? user.name : null;
}

export function notFieldsText(fields: readonly string[]): string {
  return `${fields.map((f) => `{{${f}}}`).join(', ')} ${fields.length === 1 ? 'is not a field' : 'are not fields'} Ornevo can fill.`;
}

export interface BlockInputs {
  /** Why a read the send needs failed (the sending addresses, the workspace), or none. */
  readError?: string | null;
  permission: string | null;
  recipientsLoaded: boolean;
  mailboxesLoaded: boolean;
  canSendCount: number;
  workspaceLoaded: boolean;
  postalAddress: string | null | undefined;
  mode: WtmMode;
  templateChosen: boolean;
  /** Both the subject and the body hold more than blanks (`TextShape.written`). */
  written: boolean;
  unknown: readonly string[];
  ready: number;
  writingLines: boolean;
  sender: string | null;
}

export function sendBlockedReason(b: BlockInputs): string | null {
  if (b.permission) return b.permission;
  if (b.readError) return b.readError;
  if (!b.recipientsLoaded) return 'Reading who this goes to…';
  if (b.mailboxesLoaded && b.canSendCount === 0) return 'Add an address that can send under Inbox first.';
  if (b.workspaceLoaded && !b.postalAddress?.trim()) return 'Add your postal address under Settings › Workspace first.';
  if (b.mode === 'template' && !b.templateChosen) return 'Pick a template first.';
  if (b.mode === 'write' && !b.written) return 'Write a subject and the email first.';
  if (b.unknown.length > 0) return notFieldsText(b.unknown);
  if (b.ready === 0) return 'Nobody’s copy is ready yet — see the list.';
  if (b.writingLines) return 'Wait for the opening lines to finish.';
  if (!b.sender) return 'Loading your addresses…';
  return null;
}

export function saveBlockedReason(permission: string | null, mode: WtmMode, written: boolean, unknown: readonly string[]): string | null {
  if (permission) return permission;
  if (mode === 'template') return 'Switch to Write to save your own text as a template.';
  if (!written) return 'Write a subject and the email first.';
  if (unknown.length > 0) return notFieldsText(unknown);
  return null;
}

/**
 * What the form draws from the texts: the fields each person needs, the unknown ones, whether the
 * opening line is used, whether there is a text at all. Most keys leave it as it was, so the form
 * (and the list of everyone) draws again only on the keys that change it.
 */
export interface TextShape { needed: string[]; unknown: string[]; usesLine: boolean; written: boolean }

export function textShape(mode: WtmMode, subject: string, body: string, templateHtml: string | null): TextShape {
  const texts = checkedTexts(mode, subject, body, templateHtml);
  return {
    needed: neededFields(mode, texts),
    unknown: unknownOf(mode, texts),
    usesLine: usesOpeningLine(texts),
    written: subject.trim() !== '' && body.trim() !== '',
  };
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** Whether two shapes are alike: then the list of recipients has nothing new to draw. */
export const sameShape = (a: TextShape, b: TextShape): boolean =>
  a.usesLine === b.usesLine && a.written === b.written && sameList(a.needed, b.needed) && sameList(a.unknown, b.unknown);

/** Keeps the last shape while each new one is alike, so a snapshot of it changes only when the shape does. */
export function shapeKeeper(): (next: TextShape) => TextShape {
  let kept: TextShape | null = null;
  return (next) => {
    if (kept === null || !sameShape(kept, next)) kept = next;
    return kept;
  };
}

/** The subject without values: each field as the last part of its key, fallbacks and text kept. */
export function suggestedTemplateName(subject: string): string {
  let out = '';
  let at = 0;
  for (const p of placeholders(subject)) {
    out += subject.slice(at, p.start) + p.key.slice(p.key.lastIndexOf('.') + 1);
    at = p.end;
  }
  out += subject.slice(at);
  const name = out.replace(/\s+/g, ' ').trim() || 'Personalized email';
  return [...name].slice(0, 120).join('');
}

/** Contact id → line, for every ready recipient whose line differs from the service's. */
export function openingLinesToSend(recipients: readonly Recipient[], choices: RecipientChoices, mode: WtmMode, texts: readonly string[]): Record<string, string> {
  if (!usesOpeningLine(texts)) return {};
  const out: Record<string, string> = {};
  for (const r of recipients) {
    if (recipientState(r, choices, mode, texts).state !== 'ready') continue;
    const line = effectiveValues(r, choices)['ai.opening_line'];
    if (typeof line === 'string' && line && line !== (r.values['ai.opening_line'] ?? null)) out[r.contactId] = line;
  }
  return out;
}

/** "{count} without {{field}}" per missing field, in first-seen order. */
export function missingSummary(states: readonly RecipientState[]): string {
  const counts = new Map<string, number>();
  for (const s of states) for (const f of s.missing) counts.set(f, (counts.get(f) ?? 0) + 1);
  return [...counts].map(([f, n]) => `${n} without {{${f}}}`).join(' · ');
}

/** Who the AI writes lines for: with a company, sendable, not left out, not edited by hand. */
export function lineTargets(recipients: readonly Recipient[], choices: RecipientChoices): Recipient[] {
  return recipients.filter((r) => r.company && r.sendable && !choices.excluded.has(r.contactId) && choices.overrides[r.contactId]?.source !== 'edited');
}

/** Runs `work` over the items with `workers` side by side; stops taking new items once aborted. */
export async function runPool<T>(items: readonly T[], workers: number, signal: AbortSignal, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (!signal.aborted && next < items.length) {
      const item = items[next++];
      await work(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(workers, items.length) }, worker));
}

export function peopleCount(n: number): string {
  return n === 1 ? `${n} person` : `${n} people`;
}
