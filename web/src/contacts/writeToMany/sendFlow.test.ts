import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, MalformedAnswerError, workspaceTemplatesApi } from '../../workspace';
import { saveAsTemplate, sendFlowReducer, sendFlowStart, type SendFlowEvent } from './sendFlow';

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

describe('saving the text as a template', () => {
  afterEach(() => vi.restoreAllMocks());
  const unread = (answer: unknown) => new MalformedAnswerError(200, '/templates', ['id: expected string'], 'POST', answer);
  const text = { name: 'Intro', subject: '  Hello   {{contact.first_name}} ', body: 'Hi.' };

  it('publishes what it made, collapsing the subject', async () => {
    const create = vi.spyOn(workspaceTemplatesApi, 'create').mockResolvedValue({ id: 't1' } as never);
    const publish = vi.spyOn(workspaceTemplatesApi, 'publish').mockResolvedValue({} as never);
    await expect(saveAsTemplate(text)).resolves.toEqual({ id: 't1', published: true });
    expect(create.mock.calls[0][0]).toMatchObject({ name: 'Intro', subject: 'Hello {{contact.first_name}}' });
    expect(publish).toHaveBeenCalledWith('t1');
  });

  it.each([
    ['a failed publish keeps the template as a draft', () => Promise.resolve({ id: 't1' }), false, { id: 't1', published: false }],
    ['an unread answer that names the id is published by it', () => Promise.reject(unread({ id: 't2', name: 7 })), true, { id: 't2', published: true }],
    ['an unread answer without an id is a draft, never made again', () => Promise.reject(unread('not json')), true, { id: '', published: false }],
  ] as const)('%s', async (_name, created, publishes, outcome) => {
    vi.spyOn(workspaceTemplatesApi, 'create').mockImplementation(created as never);
    const publish = vi.spyOn(workspaceTemplatesApi, 'publish').mockImplementation((() => (publishes ? Promise.resolve({}) : Promise.reject(new Error('no')))) as never);
    await expect(saveAsTemplate(text)).resolves.toEqual(outcome);
    expect(publish).toHaveBeenCalledTimes(outcome.id ? 1 : 0);
  });

  it('passes on a refusal', async () => {
    vi.spyOn(workspaceTemplatesApi, 'create').mockRejectedValue(new ApiError(422, 'Name taken.', undefined));
    await expect(saveAsTemplate(text)).rejects.toThrow('Name taken.');
  });
});
