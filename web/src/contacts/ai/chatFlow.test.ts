import { describe, expect, it } from 'vitest';
import { applyAssistEvent } from './aiDeps';
import { chatReducer, chatStart, type ChatEvent, type ChatState, type ChatTurnBase } from './chatFlow';

type Turn = ChatTurnBase & { used?: boolean };
type State = ChatState<Turn, 'picker' | 'menu'>;
const run = (events: ChatEvent<Turn, 'picker' | 'menu'>[], from: State = chatStart<Turn, 'picker' | 'menu'>()) => events.reduce(chatReducer<Turn, 'picker' | 'menu'>, from);

describe('an AI chat', () => {
  it('sends one message at a time, and the answer carries the steps reported on the way', () => {
    const sending = run([{ type: 'typed', text: 'Read /about' }, { type: 'asked', turn: { role: 'user', text: 'Read /about' }, clearInput: true }]);
    expect(sending).toMatchObject({ phase: 'sending', input: '' });
    expect(run([{ type: 'asked', turn: { role: 'user', text: 'again' }, clearInput: true }], sending)).toBe(sending);
    const done = run([
      { type: 'progress', update: (l) => applyAssistEvent(l, { type: 'tool', id: 't1', name: 'fetch', input: { url: '/about' } }) },
      { type: 'finished', turn: { role: 'assistant', text: 'Found it.' } },
    ], sending);
    expect(done.phase).toBe('idle');
    expect(done.live.steps).toEqual([]);
    expect(done.turns.map((t) => t.role)).toEqual(['user', 'assistant']);
    expect(done.turns[1].steps).toHaveLength(1);
  });

  it('keeps what is typed when a run starts from a button, and ignores progress after the end', () => {
    const s = run([{ type: 'typed', text: 'draft' }, { type: 'asked', turn: { role: 'user', text: 'Enrich from website' }, clearInput: false }, { type: 'finished', turn: { role: 'error', text: 'Stopped.' } }]);
    expect(s.input).toBe('draft');
    expect(run([{ type: 'progress', update: () => ({ steps: [], chars: 5 }) }], s)).toBe(s);
  });

  it('closes the popover on a chosen assistant or prompt, and marks one turn', () => {
    const s = run([{ type: 'popover', popover: 'picker' }, { type: 'choose', selection: { source: 'bridge', provider: 'claude', model: '' } }]);
    expect(s).toMatchObject({ popover: null, chosen: { provider: 'claude' } });
    expect(run([{ type: 'popover', popover: 'menu' }, { type: 'prompt', text: 'Fill in' }])).toMatchObject({ popover: null, input: 'Fill in' });
    const marked = run([{ type: 'note', turn: { role: 'assistant', text: 'a' } }, { type: 'note', turn: { role: 'assistant', text: 'b' } }, { type: 'change', index: 1, change: { used: true } }]);
    expect(marked.turns.map((t) => !!t.used)).toEqual([false, true]);
  });
});
