// The workspace's templates as the personalised sends use them.
import { ApiError, apiFetch, apiRequest, queryText, seg } from '../client';
import type { AiProvider, TemplateRow } from '../records';

type Signal = { signal?: AbortSignal };

export const workspaceTemplatesApi = {
  list: (tag?: string | null, o: Signal = {}) => apiRequest<TemplateRow[]>(`/templates${queryText([['tag', tag || undefined]])}`, o),
  get: (templateId: string, o: Signal = {}) =>
    apiRequest<{ subject: string; [member: string]: unknown }>(`/templates/${seg(templateId)}`, o),
  async html(templateId: string, o: Signal = {}): Promise<string> {
    const response = await apiFetch(`/templates/${seg(templateId)}/html`, o);
    if (!response.ok) throw new ApiError(response.status, `Export failed (${response.status})`, undefined);
    return response.text();
  },
  create: (t: { name: string; subject: string; blocks: unknown }) =>
    apiRequest<{ id: string; name: string }>('/templates', { method: 'POST', json: { name: t.name, subject: t.subject, blocks: t.blocks } }),
  publish: (templateId: string) => apiRequest<unknown>(`/templates/${seg(templateId)}/publish`, { method: 'POST' }),
  aiProviders: (o: Signal = {}) => apiRequest<AiProvider[]>('/templates/ai/providers', o),
};

// The same calls under the names the compose and Contacts pages share.
export const listWorkspaceTemplates = (tag?: string | null, o: Signal = {}) => workspaceTemplatesApi.list(tag, o);
export const getWorkspaceTemplate = (templateId: string, o: Signal = {}) => workspaceTemplatesApi.get(templateId, o);
export const createWorkspaceTemplate = (body: Record<string, unknown> = {}) =>
  apiRequest<{ id: string; name: string }>('/templates', { method: 'POST', json: body });
export const publishWorkspaceTemplate = (templateId: string) => workspaceTemplatesApi.publish(templateId);
export const exportTemplateHtml = (templateId: string, o: Signal = {}) => workspaceTemplatesApi.html(templateId, o);
export const listAiProviders = (o: Signal = {}) => workspaceTemplatesApi.aiProviders(o);
