import { describe, expect, it } from 'vitest';
import { readyTemplate, wtmChoicesReducer, wtmChoicesStart, type WtmChoiceEvent, type WtmChoices } from './wtmChoices';

const run = (events: WtmChoiceEvent[], from: WtmChoices = wtmChoicesStart) => events.reduce(wtmChoicesReducer, from);

describe('write to many choices', () => {
  it('asks for templates from the first switch to template mode on, and reads only the template still picked', () => {
    const s = run([{ type: 'mode', mode: 'template' }, { type: 'mode', mode: 'write' }, { type: 'pick', id: 'a' }, { type: 'pick', id: 'b' }, { type: 'picked', id: 'a', subject: 'A', html: '<p>a</p>' }]);
    expect(s).toMatchObject({ mode: 'write', templatesWanted: true, pick: { phase: 'loading', id: 'b' } });
    expect(readyTemplate(s.pick)).toBeNull();
    expect(readyTemplate(run([{ type: 'picked', id: 'b', subject: 'B', html: '<p>b</p>' }], s).pick)).toMatchObject({ id: 'b', subject: 'B' });
    expect(run([{ type: 'pickFailed', id: 'b' }], s).pick).toEqual({ phase: 'failed', id: 'b', error: 'Could not open that template.' });
    expect(run([{ type: 'pick', id: '' }], s).pick).toEqual({ phase: 'none' });
  });

  it('keeps the user’s line over the AI’s, and takes the next profile line in place of either', () => {
    const edited = run([{ type: 'editLine', id: 'p', text: 'Mine.' }, { type: 'aiLine', id: 'p', text: 'AI.' }, { type: 'aiLine', id: 'q', text: 'AI.' }]);
    expect(edited.recipients.overrides).toEqual({ p: { text: 'Mine.', source: 'edited' }, q: { text: 'AI.', source: 'ai' } });
    const next = run([{ type: 'anotherLine', id: 'p' }, { type: 'anotherLine', id: 'p' }], edited);
    expect(next.recipients.overrides).toEqual({ q: { text: 'AI.', source: 'ai' } });
    expect(next.recipients.lineIndex).toEqual({ p: 2 });
  });

  it('leaves a person out and back in, and keeps the recipients’ choices one object across other changes', () => {
    const out = run([{ type: 'toggle', id: 'p' }]);
    expect([...out.recipients.excluded]).toEqual(['p']);
    expect([...run([{ type: 'toggle', id: 'p' }], out).recipients.excluded]).toEqual([]);
    const other = run([{ type: 'preview', id: 'q' }, { type: 'sender', address: 'a@x.com' }, { type: 'mode', mode: 'template' }], out);
    expect(other.recipients).toBe(out.recipients);
    expect(run([{ type: 'preview', id: 'q' }], other)).toBe(other);
  });
});
