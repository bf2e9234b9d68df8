// The logo field's own state: whether the address row is open with what is typed in it, and the
// note about the last change or the last check of a file or an address. The change running and its
// failure belong to the field's write; one change runs at a time.
export type LogoBusy = 'upload' | 'url' | 'remove';

export interface LogoState {
  urlOpen: boolean;
  url: string;
  note: { text: string; ok: boolean } | null;
}

export type LogoEvent =
  | { type: 'toggleUrl' }
  | { type: 'typed'; url: string }
  | { type: 'note'; text: string | null; ok?: boolean }
  | { type: 'done'; busy: LogoBusy; text: string };

export const logoStart: LogoState = { urlOpen: false, url: '', note: null };

export function logoReducer(s: LogoState, e: LogoEvent): LogoState {
  switch (e.type) {
    case 'toggleUrl':
      return { ...s, urlOpen: !s.urlOpen };
    case 'typed':
      return { ...s, url: e.url };
    case 'note':
      return { ...s, note: e.text === null ? null : { text: e.text, ok: e.ok ?? false } };
    case 'done':
      // A logo downloaded from an address closes the address row and empties it.
      return { ...s, note: { text: e.text, ok: true }, ...(e.busy === 'url' ? { url: '', urlOpen: false } : {}) };
  }
}
