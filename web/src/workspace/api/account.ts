// The signed-in workspace user, the workspace itself and its mailboxes.
import * as v from 'valibot';
import { apiRead } from '../client';
import { meSchema, workspaceMailboxSchema, workspaceSchema } from '../records';

type Signal = { signal?: AbortSignal };

export const accountApi = {
  me: (o: Signal = {}) => apiRead('/auth/me', meSchema, o),
  workspace: (o: Signal = {}) => apiRead('/workspace', workspaceSchema, o),
  mailboxes: (includeArchived = false, o: Signal = {}) =>
    apiRead(`/mailboxes${includeArchived ? '?includeArchived=true' : ''}`, v.array(workspaceMailboxSchema), o),
};
