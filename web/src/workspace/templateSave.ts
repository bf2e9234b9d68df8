// Saving a text as a published template, as Write to many and the personalised email to one person
// both offer it: one write (one busy state, so a second click joins the first) that makes the
// template and then publishes it, after which the published templates are read again. A caller
// tidies the name and subject its own way before it saves.
import type { QueryKey } from '@tanstack/react-query';
import { acceptedWrite } from './client';
import { bodyToBlocks } from './mergeFields';
import { workspaceTemplatesApi } from './api/templates';
import { workspaceQueries } from './queries';
import { useWrite, type WriteOptions } from './useWrite';

export interface TemplateText { name: string; subject: string; body: string }

/** The template made; its id is null when the service made it but its answer named none. */
export interface SavedTemplate { id: string | null; published: boolean }

/**
 * Makes the template and publishes it. One the service made although its answer does not read is
 * made: it is published by the id the answer still named, and without one it is a draft, never
 * made again. A failed publish leaves it a draft; a refused create is the write's failure.
 */
export async function saveAsPublishedTemplate(t: TemplateText): Promise<SavedTemplate> {
  let id: string | null;
  try {
    id = (await workspaceTemplatesApi.create({ name: t.name, subject: t.subject, blocks: bodyToBlocks(t.body) })).id;
  } catch (error) {
    const written = acceptedWrite(error);
    if (!written) throw error;
    id = written.id;
  }
  if (id === null) return { id, published: false };
  const published = await workspaceTemplatesApi.publish(id).then(() => true, () => false);
  return { id, published };
}

/** The queries a save changes: every save, a draft too, reads the published templates again. */
export const templateSaveInvalidates = (accountId: string | null): readonly QueryKey[] => [workspaceQueries.publishedTemplates(accountId).queryKey];

/** The save as one write of the workspace, with what the page does with its outcome. */
export function useTemplateSave(accountId: string | null, options: Omit<WriteOptions<TemplateText, SavedTemplate>, 'invalidates'>) {
  return useWrite(saveAsPublishedTemplate, { ...options, invalidates: () => templateSaveInvalidates(accountId) });
}
