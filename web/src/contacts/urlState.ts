// Page states bound to one query key: codecs read and write the text, and the
// value lives in the window's query (a plain browser) or starts from the
// router's location (the desktop program, whose window shows one page).

export interface Codec<T> {
  parse(text: string): T | undefined;
  write(value: T): string;
}

export function oneOf<T extends string>(values: readonly T[]): Codec<T> {
  return { parse: (t) => (values as readonly string[]).includes(t) ? (t as T) : undefined, write: (v) => v };
}

export const pageCodec: Codec<number> = {
  parse: (t) => (/^\d+$/.test(t) && Number(t) >= 1 && Number(t) <= 100_000 ? Number(t) : undefined),
  write: (v) => String(v),
};

export const textCodec: Codec<string> = { parse: (t) => t.slice(0, 200), write: (v) => v };

export const idCodec: Codec<string | null> = {
  parse: (t) => {
    const id = t.trim();
    return id !== '' && id.length <= 128 ? id : undefined;
  },
  write: (v) => v ?? '',
};

export function readValue<T>(text: string | null, codec: Codec<T>, fallback: T): T {
  if (text === null) return fallback;
  const value = codec.parse(text);
  return value === undefined ? fallback : value;
}

/**
 * The query after a change: keys set to null or "" go, undefined ones stay,
 * the rest are written. Answers null when nothing changed.
 */
export function changedQuery(search: string, changes: Record<string, string | null | undefined>): string | null {
  const params = new URLSearchParams(search);
  const before = params.toString();
  for (const [k, v] of Object.entries(changes)) {
    if (v === undefined) continue;
    if (v === null || v === '') params.delete(k);
    else params.set(k, v);
  }
  const after = params.toString();
  return after === before ? null : after ? `?${after}` : '';
}

/** The text a key is written as: none when the value is the default. */
export function encodedValue<T>(value: T, codec: Codec<T>, fallback: T): string | null {
  return Object.is(value, fallback) ? null : codec.write(value);
}
