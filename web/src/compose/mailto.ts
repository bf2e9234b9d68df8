// `mailto:` links: parsed into recipients, subject and body, opened as a new message.
import { appStore } from '../frame/appStore';
import { makeNewDraft, showNewDraft } from '../frame/openDraft';

export interface MailtoFields {
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
  body: string;
}

/** Percent escapes decoded as UTF-8 (invalid sequences become U+FFFD); "+" and stray "%" stay. */
export function percentDecode(text: string): string {
  if (!text.includes('%')) return text;
  let out = '';
  let bytes: number[] = [];
  const flush = () => {
    if (bytes.length) out += new TextDecoder('utf-8').decode(new Uint8Array(bytes));
    bytes = [];
  };
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '%' && /^[0-9a-fA-F]{2}$/.test(text.slice(i + 1, i + 3))) {
      bytes.push(parseInt(text.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      flush();
      out += text[i];
    }
  }
  flush();
  return out;
}

/** The addresses of a list such as `"Ann, B" <ann@x.test>; bob@y.test`. */
export function addressList(text: string): string[] {
  const entries: string[] = [];
  let quoted = false;
  let depth = 0;
  let current = '';
  for (const ch of text) {
    if (ch === '"') quoted = !quoted;
    else if (!quoted && ch === '<') depth++;
    else if (!quoted && ch === '>') depth = Math.max(0, depth - 1);
    if (!quoted && depth === 0 && (ch === ',' || ch === ';')) {
      entries.push(current);
      current = '';
    } else current += ch;
  }
  entries.push(current);
  const out: string[] = [];
  for (const raw of entries) {
    let entry = raw.trim();
    const open = entry.lastIndexOf('<');
    const close = entry.lastIndexOf('>');
    if (open >= 0 && close > open) entry = entry.slice(open + 1, close).trim();
    if (entry.length >= 2 && entry.startsWith('"') && entry.endsWith('"')) entry = entry.slice(1, -1).trim();
    if (/\s/.test(entry)) entry = entry.split(/\s+/).find((w) => w.includes('@')) ?? '';
    if (entry) out.push(entry);
  }
  return out;
}

/** The fields of a `mailto:` link, or null for any other text. */
export function parseMailto(link: string | null | undefined): MailtoFields | null {
  if (link == null) return null;
  const text = link.trim();
  if (!/^mailto:/i.test(text)) return null;
  let rest = text.slice(7);
  if (rest.startsWith('//')) rest = rest.slice(2);
  const q = rest.indexOf('?');
  const fields: MailtoFields = { to: addressList(percentDecode(q < 0 ? rest : rest.slice(0, q))), cc: [], bcc: [], subject: '', body: '' };
  for (const piece of (q < 0 ? '' : rest.slice(q + 1)).split('&')) {
    if (!piece) continue;
    const eq = piece.indexOf('=');
    const key = percentDecode(eq < 0 ? piece : piece.slice(0, eq)).trim().toLowerCase();
    const value = eq < 0 ? '' : percentDecode(piece.slice(eq + 1));
    if (key === 'to' || key === 'cc' || key === 'bcc') fields[key].push(...addressList(value));
    else if ((key === 'subject' || key === 'body') && !fields[key]) fields[key] = value;
  }
  const seen = new Set<string>();
  for (const list of ['to', 'cc', 'bcc'] as const) {
    fields[list] = fields[list].filter((a) => {
      const k = a.toLowerCase();
      if (seen.has(k)) return false;
      seen.add(k);
      return true;
    });
  }
  fields.subject = fields.subject.replace(/\s*(\r\n|\r|\n)\s*/g, ' ').trim();
  fields.body = fields.body.replace(/\r\n?/g, '\n');
  return fields;
}

// The drafts of links that came together (a second launch with several
// `mailto:` links): each is stored at once, in order, and shown in turn, the
// next one as the form of the one before closes, so none waits unseen in Drafts.
const fromLinks = new Set<string>();
const waiting: string[] = [];
let inOrder: Promise<unknown> = Promise.resolve();
let watching = false;

function showNextWhenClosed(): void {
  if (watching) return;
  watching = true;
  appStore.subscribe((state, previous) => {
    if (previous.mode !== 'compose' || previous.draftId === null || !fromLinks.has(previous.draftId)) return;
    if (state.mode === 'compose' && state.draftId === previous.draftId) return;
    fromLinks.delete(previous.draftId);
    // Another form opened in its place (a draft of its own): the rest wait for that one.
    if (state.mode === 'compose') return;
    const next = waiting.shift();
    if (next !== undefined) {
      const flash = state.flash;
      showNewDraft(next);
      // The closed form's flash ("Sent …", "Draft discarded.") stays.
      if (flash) appStore.getState().setFlash(flash);
    }
  });
}

export function handleMailto(link: string): Promise<void> {
  const fields = parseMailto(link);
  if (!fields) return Promise.resolve();
  showNextWhenClosed();
  const run = inOrder.then(async () => {
    const id = await makeNewDraft(fields);
    if (id === null) return;
    fromLinks.add(id);
    const s = appStore.getState();
    const linkShown = s.mode === 'compose' && s.draftId !== null && fromLinks.has(s.draftId);
    if (linkShown) waiting.push(id);
    else showNewDraft(id);
  });
  inOrder = run.catch(() => {});
  return run;
}

let installed = false;

/** Links to mail addresses clicked in a message come as the window event "ov-mailto". */
export function installMailtoListener(): void {
  if (installed) return;
  installed = true;
  window.addEventListener('ov-mailto', (e) => {
    const detail = (e as CustomEvent).detail;
    if (typeof detail === 'string') void handleMailto(detail);
  });
}
