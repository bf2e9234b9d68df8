import { describe, expect, it } from 'vitest';
import { sendFlowReducer, sendFlowStart, type SendFlow, type SendFlowEvent } from './sendFlow';

const run = (events: SendFlowEvent[], from: SendFlow = sendFlowStart) => events.reduce(sendFlowReducer, from);
const result = { queued: [{}], skipped: [] };

describe('the write-to-many footer', () => {
  it.each([
    ['asks before it sends', [{ type: 'confirm' }], 'confirming'],
    ['sends only after the confirmation', [{ type: 'sending' }], 'ready'],
    ['goes from confirming to sending to sent', [{ type: 'confirm' }, { type: 'sending' }, { type: 'sent', result }], 'sent'],
    ['says a failure and may be tried again', [{ type: 'confirm' }, { type: 'sending' }, { type: 'sendFailed', error: 'No.' }, { type: 'confirm' }], 'confirming'],
    ['cancels a confirmation', [{ type: 'confirm' }, { type: 'cancelConfirm' }], 'ready'],
  ] as [string, SendFlowEvent[], string][])('%s', (_name, events, phase) => {
    expect(run(events).send.phase).toBe(phase);
  });

  it('voids the result, the error and the saved note when the text changes, but never a send in flight', () => {
    const sent = run([{ type: 'confirm' }, { type: 'sending' }, { type: 'sent', result }, { type: 'name', name: 'T' }, { type: 'saving' }, { type: 'saved', id: 't1', published: true }]);
    expect(run([{ type: 'changed' }], sent)).toEqual(sendFlowStart);
    const sending = run([{ type: 'confirm' }, { type: 'sending' }]);
    expect(sendFlowReducer(sending, { type: 'changed' })).toBe(sending);
    const failed = run([{ type: 'confirm' }, { type: 'sending' }, { type: 'sendFailed', error: 'No.' }]);
    expect(run([{ type: 'changed' }], failed)).toEqual(sendFlowStart);
    expect(sendFlowReducer(sendFlowStart, { type: 'changed' })).toBe(sendFlowStart);
  });

  it('keeps the name form open with its name after a failed save', () => {
    const s = run([{ type: 'name', name: 'Idea' }, { type: 'saving' }, { type: 'saveFailed', error: 'Full.' }]);
    expect(s).toMatchObject({ save: { phase: 'naming', name: 'Idea' }, error: 'Full.' });
  });
});
