import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, MalformedAnswerError } from './client';
import { workspaceTemplatesApi } from './api/templates';
import { workspaceQueries } from './queries';
import { saveAsPublishedTemplate, templateSaveInvalidates } from './templateSave';

describe('saving a text as a published template', () => {
  afterEach(() => vi.restoreAllMocks());
  const unread = (answer: unknown) => new MalformedAnswerError(200, '/templates', ['id: expected string'], 'POST', answer);
  const text = { name: 'Intro', subject: 'Hello {{contact.first_name}}', body: 'Hi.\n\nBye.' };

  it.each([
    ['publishes what the service made', () => Promise.resolve({ id: 't1' }), true, { id: 't1', published: true }],
    ['keeps the template a draft when the publish fails', () => Promise.resolve({ id: 't1' }), false, { id: 't1', published: false }],
    ['publishes a template whose answer does not read by the id it still names', () => Promise.reject(unread({ id: 't2', name: 7 })), true, { id: 't2', published: true }],
    ['takes one whose answer names no id as a draft, never made again', () => Promise.reject(unread('not json')), true, { id: null, published: false }],
  ] as const)('%s', async (_name, created, publishes, outcome) => {
    const create = vi.spyOn(workspaceTemplatesApi, 'create').mockImplementation(created as never);
    const publish = vi.spyOn(workspaceTemplatesApi, 'publish').mockImplementation((() => (publishes ? Promise.resolve({}) : Promise.reject(new ApiError(500, 'down', undefined)))) as never);
    await expect(saveAsPublishedTemplate(text)).resolves.toEqual(outcome);
    expect(create).toHaveBeenCalledTimes(1);
    expect(create.mock.calls[0][0]).toMatchObject({ name: 'Intro', subject: 'Hello {{contact.first_name}}' });
    expect(publish.mock.calls).toEqual(outcome.id ? [[outcome.id]] : []);
  });

  it('passes on a refused create and publishes nothing', async () => {
    vi.spyOn(workspaceTemplatesApi, 'create').mockRejectedValue(new ApiError(422, 'Name taken.', undefined));
    const publish = vi.spyOn(workspaceTemplatesApi, 'publish');
    await expect(saveAsPublishedTemplate(text)).rejects.toThrow('Name taken.');
    expect(publish).not.toHaveBeenCalled();
  });

  it('reads the published templates again', () => {
    expect(templateSaveInvalidates('a1')).toEqual([workspaceQueries.publishedTemplates('a1').queryKey]);
  });
});
