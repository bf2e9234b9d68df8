// The signed-in workspace user, the workspace itself and its mailboxes.
import { apiRequest } from '../client';
import type { Workspace, WorkspaceMailbox, WorkspaceUser } from '../records';

type Signal = { signal?: AbortSignal };

export const accountApi = {
  me: (o: Signal = {}) => apiRequest<{ user: WorkspaceUser }>('/auth/me', o),
  workspace: (o: Signal = {}) => apiRequest<Workspace>('/workspace', o),
  mailboxes: (includeArchived = false, o: Signal = {}) =>
    apiRequest<WorkspaceMailbox[]>(`/mailboxes${includeArchived ? '?includeArchived=true' : ''}`, o),
};
