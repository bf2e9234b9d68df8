// The personalized email of a company page as one state: the opening line (from the profile, being
// written by the AI, written by it, or edited by the user), what was said about the last send
// (sent, or why not) and the save as template (naming → saved, or why not). The send and the save
// are writes of their own, whose running state is theirs; any change of what would be sent voids
// what was said about them.
export interface ComposeLine { text: string; source: 'ai' | 'edited' }

export interface ComposeState {
  /** The AI's or the user's line; null shows the profile's suggestion at `index`. */
  line: ComposeLine | null;
  index: number;
  /** The AI's last lines, not to be written again. */
  earlier: string[];
  writing: boolean;
  note: string | null;
  send: 'ready' | 'sent';
  /** A saved template's id is null when the service saved it but its answer does not read. */
  save: { phase: 'idle' } | { phase: 'naming'; name: string } | { phase: 'saved'; id: string | null; published: boolean };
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
  | { type: 'saved'; id: string | null; published: boolean }
  | { type: 'saveFailed'; error: string };

export const composeStart: ComposeState = { line: null, index: 0, earlier: [], writing: false, note: null, send: 'ready', save: { phase: 'idle' }, error: null };

const voided = (s: ComposeState): ComposeState =>
  s.send === 'ready' && s.save.phase !== 'saved' && s.error === null ? s : { ...s, send: 'ready', save: s.save.phase === 'saved' ? { phase: 'idle' } : s.save, error: null };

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
      return s.error === null ? s : { ...s, error: null };
    case 'sent':
      return { ...s, send: 'sent' };
    case 'sendFailed':
      return { ...s, send: 'ready', error: e.error };
    case 'name':
      return { ...s, save: e.name === null ? (s.save.phase === 'saved' ? s.save : { phase: 'idle' }) : { phase: 'naming', name: e.name } };
    case 'saving':
      return s.save.phase === 'naming' ? { ...s, error: null } : s;
    case 'saved':
      return { ...s, save: { phase: 'saved', id: e.id, published: e.published } };
    case 'saveFailed':
      return { ...s, error: e.error };
  }
}
