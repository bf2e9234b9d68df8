// The personalized email of a company page as one state: the opening line (from the profile, being
// written by the AI, written by it, or edited by the user), the send (ready → sending → sent |
// failed) and the save as template (naming → saving → saved). Any change of what would be sent
// voids what was said about the last send and save.
export interface ComposeLine { text: string; source: 'ai' | 'edited' }

export interface ComposeState {
  /** The AI's or the user's line; null shows the profile's suggestion at `index`. */
  line: ComposeLine | null;
  index: number;
  /** The AI's last lines, not to be written again. */
  earlier: string[];
  writing: boolean;
  note: string | null;
  send: 'ready' | 'sending' | 'sent';
  save: { phase: 'idle' } | { phase: 'naming'; name: string } | { phase: 'saving'; name: string } | { phase: 'saved'; id: string; published: boolean };
  error: string | null;
}

export type ComposeEvent =
  | { type: 'changed' }
  | { type: 'ask'; fresh: boolean }
  | { type: 'wrote'; text: string }
  | { type: 'writeFailed'; regenerating: boolean }
  | { type: 'writeEnded' }
  | { type: 'nextProfileLine' }
  | { type: 'edit'; text: string }
  | { type: 'person' }
  | { type: 'sending' }
  | { type: 'sent' }
  | { type: 'sendFailed'; error: string }
  | { type: 'name'; name: string | null }
  | { type: 'saving' }
  | { type: 'saved'; id: string; published: boolean }
  | { type: 'saveFailed'; error: string };

export const composeStart: ComposeState = { line: null, index: 0, earlier: [], writing: false, note: null, send: 'ready', save: { phase: 'idle' }, error: null };

const voided = (s: ComposeState): ComposeState =>
  s.send === 'ready' && s.save.phase !== 'saved' && s.error === null ? s : { ...s, send: s.send === 'sending' ? 'sending' : 'ready', save: s.save.phase === 'saved' ? { phase: 'idle' } : s.save, error: null };

export function composeReducer(s: ComposeState, e: ComposeEvent): ComposeState {
  switch (e.type) {
    case 'changed':
      return voided(s);
    case 'ask':
      // A fresh line (on opening, a new person) forgets the lines written for the one before.
      return { ...voided(s), writing: true, note: null, earlier: e.fresh ? [] : s.earlier };
    case 'wrote':
      return { ...s, line: { text: e.text, source: 'ai' }, earlier: [...s.earlier, e.text].slice(-5) };
    case 'writeFailed':
      return { ...s, line: null, index: e.regenerating && !s.line ? s.index + 1 : s.index, note: 'The AI didn’t answer; showing a line from the profile.' };
    case 'writeEnded':
      return s.writing ? { ...s, writing: false } : s;
    case 'nextProfileLine':
      return { ...voided(s), line: null, index: s.line ? s.index : s.index + 1, note: null };
    case 'edit':
      return { ...voided(s), line: { text: e.text, source: 'edited' } };
    case 'person':
      // The user's own line was for the person before.
      return { ...voided(s), line: s.line?.source === 'edited' ? null : s.line };
    case 'sending':
      return s.send === 'sending' ? s : { ...s, send: 'sending', error: null };
    case 'sent':
      return { ...s, send: 'sent' };
    case 'sendFailed':
      return { ...s, send: 'ready', error: e.error };
    case 'name':
      if (s.save.phase === 'saving') return s;
      return { ...s, save: e.name === null ? (s.save.phase === 'saved' ? s.save : { phase: 'idle' }) : { phase: 'naming', name: e.name } };
    case 'saving':
      return s.save.phase === 'naming' ? { ...s, save: { phase: 'saving', name: s.save.name }, error: null } : s;
    case 'saved':
      return { ...s, save: { phase: 'saved', id: e.id, published: e.published } };
    case 'saveFailed':
      return { ...s, save: s.save.phase === 'saving' ? { phase: 'naming', name: s.save.name } : s.save, error: e.error };
  }
}
