// The workspace's sandboxes, for the Mail rail and the sandbox pane.
import { useQuery } from '@tanstack/react-query';
import { engineApi } from '../../bridge/engineApi';
import { useApp } from '../../frame/appStore';
import { workspaceQueries } from '../../workspace';

export function useContactsAccount() {
  const accountId = useApp((s) => s.accountId);
  return useQuery({ queryKey: ['contactsAccount', accountId], queryFn: () => engineApi.contactsAccount(accountId) });
}

export function useSandboxes() {
  const accountId = useApp((s) => s.accountId);
  const account = useContactsAccount();
  return useQuery({
    ...workspaceQueries.sandboxes(accountId),
    enabled: Boolean(account.data),
    refetchInterval: 20_000,
  });
}
