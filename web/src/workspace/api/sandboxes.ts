// The sandboxes and the mail they trap.
import * as v from 'valibot';
import { apiFetch, apiRead, apiSend, queryText, seg } from '../client';
import { freshTokenSchema, sandboxCredentialsSchema, sandboxListSchema, sandboxSchema, trappedMessageRowSchema, trappedMessageSchema } from '../records';

type Signal = { signal?: AbortSignal };
export interface SandboxFields { name: string; projectLabel: string; color: string }

export const sandboxesApi = {
  /** Every sandbox, a row that does not read kept as an `UnreadableRow`. */
  list: (o: Signal = {}) => apiRead('/sandboxes', sandboxListSchema, o),
  create: (fields: SandboxFields) => apiRead('/sandboxes', sandboxSchema, { method: 'POST', json: fields }),
  update: (sandboxId: string, fields: SandboxFields) =>
    apiRead(`/sandboxes/${seg(sandboxId)}`, sandboxSchema, { method: 'PATCH', json: fields }),
  remove: (sandboxId: string) => apiSend(`/sandboxes/${seg(sandboxId)}`, { method: 'DELETE' }),
  credentials: (sandboxId: string, o: Signal = {}) => apiRead(`/sandboxes/${seg(sandboxId)}/credentials`, sandboxCredentialsSchema, o),
  newCredentials: (sandboxId: string) =>
    apiRead(`/sandboxes/${seg(sandboxId)}/credentials`, freshTokenSchema, { method: 'POST' }),
  messages: (sandboxId: string, search = '', o: Signal = {}) =>
    apiRead(`/sandboxes/${seg(sandboxId)}/messages${queryText([['search', search.trim() || undefined]])}`, v.array(trappedMessageRowSchema), o),
  empty: (sandboxId: string) => apiSend(`/sandboxes/${seg(sandboxId)}/messages`, { method: 'DELETE' }),
  message: (sandboxId: string, messageId: string, o: Signal = {}) =>
    apiRead(`/sandboxes/${seg(sandboxId)}/messages/${seg(messageId)}`, trappedMessageSchema, o),
  removeMessage: (sandboxId: string, messageId: string) =>
    apiSend(`/sandboxes/${seg(sandboxId)}/messages/${seg(messageId)}`, { method: 'DELETE' }),
  /** The raw source, read whole; a failure is worded here. */
  async raw(sandboxId: string, messageId: string, o: Signal = {}): Promise<string> {
    const response = await apiFetch(`/sandboxes/${seg(sandboxId)}/messages/${seg(messageId)}/raw`, o);
    if (!response.ok) throw new Error(`Could not load the raw source (${response.status})`);
    return response.text();
  },
  readAll: (sandboxId: string) => apiSend(`/sandboxes/${seg(sandboxId)}/read-all`, { method: 'POST' }),
};
