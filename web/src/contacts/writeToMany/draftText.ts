// The subject and body being written in Write to many, kept outside React's state: a key in the
// body repaints the field, and only what reads the text (the one person's preview, and the form
// when the text's shape changes) draws again. Each field is the user's own text, else the default
// the form gives (the template's subject, a greeting naming the workspace once it is known).
export type DraftField = 'subject' | 'body';
export interface DraftTexts { subject: string; body: string }

export interface DraftStore {
  texts(): DraftTexts;
  /** The user's own text of a field, null while it shows the default. */
  own(field: DraftField): string | null;
  /** The user's (or the page's) own text for a field; null goes back to the default. */
  write(field: DraftField, text: string | null): void;
  /** The defaults the form derives; the user's own text stays over them. */
  setDefaults(defaults: DraftTexts): void;
  subscribe(listener: () => void): () => void;
}

export function createDraftStore(defaults: DraftTexts): DraftStore {
  let base = defaults;
  const own: Record<DraftField, string | null> = { subject: null, body: null };
  let current: DraftTexts = defaults;
  const listeners = new Set<() => void>();
  const update = () => {
    const next = { subject: own.subject ?? base.subject, body: own.body ?? base.body };
    if (next.subject === current.subject && next.body === current.body) return;
    current = next;
    for (const l of [...listeners]) l();
  };
  return {
    texts: () => current,
    own: (field) => own[field],
    write(field, text) {
      own[field] = text;
      update();
    },
    setDefaults(next) {
      base = next;
      update();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
