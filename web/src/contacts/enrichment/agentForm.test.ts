import { describe, expect, it } from 'vitest';
import { agentFormReducer, agentFormStart, type AgentFormEvent, type AgentFormState } from './agentForm';
import type { AgentSettingsDocument } from './agentSettings';

const settings = (instructions: string): AgentSettingsDocument['settings'] => ({
  instructions, language: 'en', fields: {}, pages: [], maxPages: 5, followLinksOnly: false,
  guardrails: { ownLanguage: true, citePages: true }, provider: null, model: null, useAi: false,
  promptTemplates: { custom: [], hidden: [] },
});
const doc = (instructions: string): AgentSettingsDocument => ({
  settings: settings(instructions), defaults: settings(''), customised: false,
  limits: { instructions: 4000, paths: 20, maxPages: 10, templates: { custom: 10, title: 80, description: 200, prompt: 4000 } },
  fixedGuardrails: [], builtinTemplates: [], promptTemplates: [], guardrails: { always: [], settings: [] },
});
const run = (events: AgentFormEvent[], from: AgentFormState = agentFormStart) => events.reduce(agentFormReducer, from);
const ready = (s: AgentFormState) => {
  if (s.phase === 'loading') throw new Error('still loading');
  return s;
};

describe('enrichment settings form', () => {
  it('opens on the first document only, edits a copy of it, and takes the saved one with a new version', () => {
    const first = doc('Mine');
    const s = ready(run([{ type: 'loaded', doc: first }, { type: 'loaded', doc: doc('Later') }, { type: 'edit', change: { instructions: 'Edited' } }]));
    expect([s.form.instructions, first.settings.instructions, s.current]).toEqual(['Edited', 'Mine', first]);
    const saved = ready(run([{ type: 'run' }, { type: 'took', doc: doc('Edited') }], s));
    expect(saved).toMatchObject({ phase: 'saved', version: 1, form: { instructions: 'Edited' } });
    expect(run([{ type: 'savedShown' }], saved).phase).toBe('editing');
    expect(run([{ type: 'edit', change: { instructions: 'x' } }], saved).phase).toBe('editing');
  });

  it('asks before a reset, and shows a failure back in the form until the next try', () => {
    const s = run([{ type: 'loaded', doc: doc('Mine') }, { type: 'ask' }]);
    expect(run([{ type: 'cancel' }], s).phase).toBe('editing');
    const resetting = run([{ type: 'run' }], s);
    expect(resetting.phase).toBe('asking');
    const failed = run([{ type: 'failed', failure: 'Offline.' }], resetting);
    expect(failed).toMatchObject({ phase: 'editing', failure: 'Offline.' });
    expect(run([{ type: 'run' }], failed)).toMatchObject({ failure: null });
  });
});
