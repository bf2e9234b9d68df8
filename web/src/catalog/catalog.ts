// Lookup of the message catalog, the filling of `{name}` placeholders, and the
// rendering of the engine's text records (file safety verdicts carry catalog keys
// and arguments instead of finished sentences).
import { messages } from './messages';

export type TextArgs = Record<string, unknown>;

/** An engine text record: a catalog key, phrases by placeholder (keys or plain texts), and arguments. */
export interface EngineText {
  key: string;
  phrases?: Record<string, string> | null;
  args?: Record<string, unknown> | null;
}

const own = Object.prototype.hasOwnProperty;
const placeholder = /\{(\w+)\}/g;

/** The text of the key, or null; only the catalog's own entries count ("toString" is not one). */
export function translateOrNull(key: string): string | null {
  return own.call(messages, key) ? messages[key] : null;
}

function fill(text: string, lookup: (name: string) => string | undefined): string {
  return text.replace(placeholder, (whole, name: string) => lookup(name) ?? whole);
}

/**
 * The text of the key with each `{name}` that `args` holds replaced by that value's
 * string form; other placeholders stay as written. Without `args` the text is
 * answered unchanged. A key the catalog lacks answers an empty text.
 */
export function translate(key: string, args?: TextArgs): string {
  const text = translateOrNull(key);
  if (text === null) return '';
  if (!args) return text;
  return fill(text, (name) => (own.call(args, name) ? String(args[name]) : undefined));
}

/** A sentence from an engine text record: phrases first (as keys, else as given), then arguments. */
export function renderEngineText(record: EngineText): string {
  const text = translateOrNull(record.key) ?? record.key;
  const phrases = record.phrases ?? {};
  const args = record.args ?? {};
  return fill(text, (name) => {
    if (own.call(phrases, name)) return translateOrNull(phrases[name]) ?? phrases[name];
    if (own.call(args, name)) return String(args[name]);
    return undefined;
  });
}
