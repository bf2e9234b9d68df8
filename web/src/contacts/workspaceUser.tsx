// The workspace user of GET /auth/me, shared with every page below a pane.
import { createContext, useContext, useEffect, type ReactNode } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../frame/appStore';
import { accountApi, ApiError, type WorkspaceUser } from '../workspace';
import { permissionReason, type Permission } from './roles';

const UserContext = createContext<WorkspaceUser | null>(null);

/** A 401 that reaches a page means the engine could not renew the sign-in: ask again who is signed in. */
export function useSignInCheck(error: unknown): void {
  const client = useQueryClient();
  useEffect(() => {
    if (error instanceof ApiError && error.status === 401) void client.invalidateQueries({ queryKey: ['contactsAccount'] });
  }, [error, client]);
}

export function WorkspaceUserProvider({ children }: { children: ReactNode }) {
  const accountId = useApp((s) => s.accountId);
  const me = useQuery({
    queryKey: ['wsMe', accountId],
    queryFn: ({ signal }) => accountApi.me({ signal }).then((a) => a.user ?? null),
    staleTime: 60_000,
  });
  useSignInCheck(me.error);
  return <UserContext.Provider value={me.data ?? null}>{children}</UserContext.Provider>;
}

export function useWorkspaceUser(): WorkspaceUser | null {
  return useContext(UserContext);
}

/** The reason a control is disabled for the signed-in user, or null when it is allowed. */
export function usePermissionReason(permission: Permission, action: string): string | null {
  return permissionReason(useWorkspaceUser()?.role, permission, action);
}
