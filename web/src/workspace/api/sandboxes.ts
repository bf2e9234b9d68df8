// The sandboxes and the mail they trap.
import { apiFetch, apiRequest, queryText, seg } from '../client';
import type { Sandbox, SandboxCredentials, TrappedMessage, TrappedMessageRow } from '../records';

type Signal = { signal?: AbortSignal };
export interface SandboxFields { name: string; projectLabel: string; color: string }

export const sandboxesApi = {
  list: (o: Signal = {}) => apiRequest<Sandbox[]>('/sandboxes', o),
  create: (fields: SandboxFields) => apiRequest<Sandbox>('/sandboxes', { method: 'POST', json: fields }),
  update: (sandboxId: string, fields: SandboxFields) =>
    apiRequest<Sandbox>(`/sandboxes/${seg(sandboxId)}`, { method: 'PATCH', json: fields }),
  remove: (sandboxId: string) => apiRequest<void>(`/sandboxes/${seg(sandboxId)}`, { method: 'DELETE' }),
  credentials: (sandboxId: string, o: Signal = {}) => apiRequest<SandboxCredentials>(`/sandboxes/${seg(sandboxId)}/credentials`, o),
  newCredentials: (sandboxId: string) =>
    apiRequest<{ apiToken: string }>(`/sandboxes/${seg(sandboxId)}/credentials`, { method: 'POST' }),
  messages: (sandboxId: string, search = '', o: Signal = {}) =>
    apiRequest<TrappedMessageRow[]>(`/sandboxes/${seg(sandboxId)}/messages${queryText([['search', search.trim() || undefined]])}`, o),
  empty: (sandboxId: string) => apiRequest<void>(`/sandboxes/${seg(sandboxId)}/messages`, { method: 'DELETE' }),
  message: (sandboxId: string, messageId: string, o: Signal = {}) =>
    apiRequest<TrappedMessage>(`/sandboxes/${seg(sandboxId)}/messages/${seg(messageId)}`, o),
  removeMessage: (sandboxId: string, messageId: string) =>
    apiRequest<void>(`/sandboxes/${seg(sandboxId)}/messages/${seg(messageId)}`, { method: 'DELETE' }),
  /** The raw source, read whole; a failure is worded here. */
  async raw(sandboxId: string, messageId: string, o: Signal = {}): Promise<string> {
    const response = await apiFetch(`/sandboxes/${seg(sandboxId)}/messages/${seg(messageId)}/raw`, o);
    if (!response.ok) throw new Error(`Could not load the raw source (${response.status})`);
    return response.text();
  },
  readAll: (sandboxId: string) => apiRequest<void>(`/sandboxes/${seg(sandboxId)}/read-all`, { method: 'POST' }),
};
