// The workspace's templates as the personalised sends use them.
import * as v from 'valibot';
import { ApiError, apiFetch, apiRead, queryText, seg } from '../client';
import { aiProviderSchema, templateCreatedSchema, templatePublishedSchema, templateDetailSchema, templateRowSchema } from '../records';

type Signal = { signal?: AbortSignal };

export const workspaceTemplatesApi = {
  list: (tag?: string | null, o: Signal = {}) => apiRead(`/templates${queryText([['tag', tag || undefined]])}`, v.array(templateRowSchema), o),
  get: (templateId: string, o: Signal = {}) =>
    apiRead(`/templates/${seg(templateId)}`, templateDetailSchema, o),
  async html(templateId: string, o: Signal = {}): Promise<string> {
    const response = await apiFetch(`/templates/${seg(templateId)}/html`, o);
    if (!response.ok) throw new ApiError(response.status, `Export failed (${response.status})`, undefined);
    return response.text();
  },
  create: (t: { name: string; subject: string; blocks: unknown }) =>
    apiRead('/templates', templateCreatedSchema, { method: 'POST', json: { name: t.name, subject: t.subject, blocks: t.blocks } }),
  publish: (templateId: string) => apiRead(`/templates/${seg(templateId)}/publish`, templatePublishedSchema, { method: 'POST' }),
  aiProviders: (o: Signal = {}) => apiRead('/templates/ai/providers', v.array(aiProviderSchema), o),
};

// The same calls under the names the compose and Contacts pages share.
export const listWorkspaceTemplates = (tag?: string | null, o: Signal = {}) => workspaceTemplatesApi.list(tag, o);
export const getWorkspaceTemplate = (templateId: string, o: Signal = {}) => workspaceTemplatesApi.get(templateId, o);
export const createWorkspaceTemplate = (body: Record<string, unknown> = {}) =>
  apiRead('/templates', templateCreatedSchema, { method: 'POST', json: body });
export const publishWorkspaceTemplate = (templateId: string) => workspaceTemplatesApi.publish(templateId);
export const exportTemplateHtml = (templateId: string, o: Signal = {}) => workspaceTemplatesApi.html(templateId, o);
export const listAiProviders = (o: Signal = {}) => workspaceTemplatesApi.aiProviders(o);
