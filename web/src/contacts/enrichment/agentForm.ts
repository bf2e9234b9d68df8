// The enrichment settings page as one state: loading until the saved document comes, then the form
// over it (editing → asking to reset → saved, or the failure shown in the form). The save and the
// reset are a write of their own, whose running state is theirs. `version` counts the documents
// taken, so what is built from the saved settings reloads.
import type { AgentSettings, AgentSettingsDocument } from './agentSettings';

export type AgentFormPhase = 'editing' | 'asking' | 'saved';

export type AgentFormState =
  | { phase: 'loading' }
  | { phase: AgentFormPhase; current: AgentSettingsDocument; form: AgentSettings; failure: string | null; version: number };

export type AgentFormEvent =
  | { type: 'loaded'; doc: AgentSettingsDocument }
  | { type: 'edit'; change: Partial<AgentSettings> }
  | { type: 'ask' }
  | { type: 'cancel' }
  | { type: 'run' }
  | { type: 'took'; doc: AgentSettingsDocument }
  | { type: 'failed'; failure: string }
  | { type: 'savedShown' };

export const agentFormStart: AgentFormState = { phase: 'loading' };

const copy = <T,>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

export function agentFormReducer(s: AgentFormState, e: AgentFormEvent): AgentFormState {
  if (s.phase === 'loading') {
    return e.type === 'loaded' ? { phase: 'editing', current: e.doc, form: copy(e.doc.settings), failure: null, version: 0 } : s;
  }
  switch (e.type) {
    case 'loaded':
      // The form stays over the document it was opened on; a save or reset brings the new one.
      return s;
    case 'edit':
      return { ...s, phase: s.phase === 'saved' ? 'editing' : s.phase, form: { ...s.form, ...e.change } };
    case 'ask':
      return { ...s, phase: 'asking' };
    case 'cancel':
      return s.phase === 'asking' ? { ...s, phase: 'editing' } : s;
    case 'run':
      return s.failure === null ? s : { ...s, failure: null };
    case 'took':
      return { ...s, phase: 'saved', current: e.doc, form: copy(e.doc.settings), failure: null, version: s.version + 1 };
    case 'failed':
      return { ...s, phase: 'editing', failure: e.failure };
    case 'savedShown':
      return s.phase === 'saved' ? { ...s, phase: 'editing' } : s;
  }
}
