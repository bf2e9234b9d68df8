import { describe, expect, it } from 'vitest';
import { sendFlowReducer, sendFlowStart, templateText, type SendFlowEvent } from './sendFlow';

const run = (events: SendFlowEvent[]) => events.reduce(sendFlowReducer, sendFlowStart);

describe('the write-to-many footer', () => {
  it.each([
    ['asks before it sends', [{ type: 'confirm' }], true],
    ['ends the question once the send starts', [{ type: 'confirm' }, { type: 'sending' }], false],
    ['ends the question when what would be sent changes', [{ type: 'confirm' }, { type: 'changed' }], false],
    ['cancels a confirmation', [{ type: 'confirm' }, { type: 'cancelConfirm' }], false],
  ] as [string, SendFlowEvent[], boolean][])('%s', (_name, events, confirming) => {
    expect(run(events).confirming).toBe(confirming);
  });

  it('keeps the state itself when there is nothing to end, so a key draws nothing more', () => {
    expect(sendFlowReducer(sendFlowStart, { type: 'changed' })).toBe(sendFlowStart);
    const naming = run([{ type: 'name', name: 'Idea' }]);
    expect(sendFlowReducer(naming, { type: 'changed' })).toBe(naming);
    expect(run([{ type: 'name', name: 'Idea' }, { type: 'saved' }]).name).toBeNull();
  });
});

describe('the text saved as a template', () => {
  it('keeps the name as typed, cut to 120, and tidies the subject\'s spaces', () => {
    expect(templateText({ name: `  ${'n'.repeat(130)} `, subject: '  Hello \n  {{contact.first_name}} ', body: ' Hi.\n' }))
      .toEqual({ name: 'n'.repeat(120), subject: 'Hello {{contact.first_name}}', body: ' Hi.\n' });
  });
});
