// The logo field's state: what it is doing (idle, uploading, downloading from an address, removing),
// whether the address row is open with what is typed in it, and the note about the last change.
// Every change is saved at once, so a note replaces the one before and one change runs at a time.
export type LogoBusy = 'upload' | 'url' | 'remove';

export interface LogoState {
  busy: LogoBusy | null;
  urlOpen: boolean;
  url: string;
  note: { text: string; ok: boolean } | null;
}

export type LogoEvent =
  | { type: 'toggleUrl' }
  | { type: 'typed'; url: string }
  | { type: 'start'; busy: LogoBusy }
  | { type: 'done'; text: string }
  | { type: 'failed'; text: string };

export const logoStart: LogoState = { busy: null, urlOpen: false, url: '', note: null };

export function logoReducer(s: LogoState, e: LogoEvent): LogoState {
  switch (e.type) {
    case 'toggleUrl':
      return { ...s, urlOpen: !s.urlOpen };
    case 'typed':
      return { ...s, url: e.url };
    case 'start':
      return s.busy ? s : { ...s, busy: e.busy, note: null };
    case 'done':
      // A logo downloaded from an address closes the address row and empties it.
      return { ...s, busy: null, note: { text: e.text, ok: true }, ...(s.busy === 'url' ? { url: '', urlOpen: false } : {}) };
    case 'failed':
      return { ...s, busy: null, note: { text: e.text, ok: false } };
  }
}
