// The name of the workspace an Ornevo account belongs to, read through the
// engine's workspace pass-through for the account's first active address.
import { engineApi } from '../bridge/engineApi';
import type { WorkspaceResponse } from '../bridge/types';

/** The trimmed `name` of GET /workspace's answer, or null for a failure or anything else. */
export function workspaceNameOf(answer: WorkspaceResponse): string | null {
  if (answer.status >= 400 || !answer.body) return null;
  try {
    const bytes = Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0));
    const value: unknown = JSON.parse(new TextDecoder().decode(bytes));
    const name = value && typeof value === 'object' ? (value as { name?: unknown }).name : undefined;
    return typeof name === 'string' && name.trim() ? name.trim() : null;
  } catch {
    return null;
  }
}

export async function fetchWorkspaceName(accountId: string): Promise<string | null> {
  const answer = await engineApi.workspaceRequest(accountId, {
    method: 'GET', path: '/workspace', contentType: null, accept: 'application/json', idempotencyKey: null, body: null,
  });
  return workspaceNameOf(answer);
}
