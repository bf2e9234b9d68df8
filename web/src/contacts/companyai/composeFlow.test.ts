import { describe, expect, it } from 'vitest';
import { composeReducer, composeStart, type ComposeEvent, type ComposeState } from './composeFlow';

const run = (events: ComposeEvent[], from: ComposeState = composeStart) => events.reduce(composeReducer, from);

describe('company compose flow', () => {
  it('keeps the AI’s last five lines to avoid, and forgets them for a fresh line', () => {
    const texts = ['1', '2', '3', '4', '5', '6'];
    const s = run(texts.flatMap((text) => [{ type: 'ask', fresh: false }, { type: 'wrote', text }, { type: 'writeEnded' }] as ComposeEvent[]));
    expect(s.earlier).toEqual(['2', '3', '4', '5', '6']);
    expect(s.line).toEqual({ text: '6', source: 'ai' });
    expect(run([{ type: 'ask', fresh: true }], s)).toMatchObject({ earlier: [], writing: true });
  });

  it.each([
    // A failed regenerate over the profile's line moves to the next one; over the AI's it shows the profile's again.
    ['over the profile line', composeStart, 1],
    ['over an AI line', run([{ type: 'wrote', text: 'AI' }]), 0],
  ])('a failed regenerate %s shows a profile line with a note', (_name, from, index) => {
    const s = run([{ type: 'ask', fresh: false }, { type: 'writeFailed', regenerating: true }, { type: 'writeEnded' }], from);
    expect(s).toMatchObject({ line: null, index, writing: false, note: 'The AI didn’t answer; showing a line from the profile.' });
  });

  it('drops the user’s own line for another person, but keeps the AI’s until it writes anew', () => {
    expect(run([{ type: 'edit', text: 'Mine' }, { type: 'person' }]).line).toBeNull();
    expect(run([{ type: 'wrote', text: 'AI' }, { type: 'person' }]).line).toEqual({ text: 'AI', source: 'ai' });
  });

  it('voids a send, a saved template and an error on any change, and keeps a send that ends after one', () => {
    const after = run([{ type: 'sending' }, { type: 'sent' }, { type: 'name', name: 'T' }, { type: 'saving' }, { type: 'saved', id: 't1', published: true }]);
    expect(after).toMatchObject({ send: 'sent', save: { phase: 'saved', id: 't1' } });
    expect(run([{ type: 'edit', text: 'x' }], after)).toMatchObject({ send: 'ready', save: { phase: 'idle' }, error: null });
    expect(run([{ type: 'sending' }, { type: 'changed' }, { type: 'sent' }]).send).toBe('sent');
    const failed = run([{ type: 'sending' }, { type: 'sendFailed', error: 'No.' }]);
    expect(failed).toMatchObject({ send: 'ready', error: 'No.' });
    expect(run([{ type: 'changed' }], failed).error).toBeNull();
    const unchanged = run([{ type: 'changed' }]);
    expect(unchanged).toBe(composeStart);
  });

  it('returns to naming with the name kept when a save fails', () => {
    expect(run([{ type: 'name', name: 'Intro' }, { type: 'saving' }, { type: 'saveFailed', error: 'Full.' }])).toMatchObject({ save: { phase: 'naming', name: 'Intro' }, error: 'Full.' });
  });
});
