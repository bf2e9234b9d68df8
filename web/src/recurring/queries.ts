// The Recurring tab's queries: the list of an address and one send's detail,
// which the detail view and the builder share.
import { useQuery, type QueryClient } from '@tanstack/react-query';
import { engineApi } from '../bridge/engineApi';
import type { AccountView } from '../bridge/types';

export const listKey = (accountId: string) => ['recurring', accountId];
export const detailKey = (accountId: string, id: string) => ['recurring', accountId, id];

export function useRecurringList(account: AccountView | null) {
  const accountId = account?.id ?? '';
  return useQuery({
    queryKey: listKey(accountId),
    queryFn: () => engineApi.recurringList(accountId),
    enabled: Boolean(account) && account?.state === 'active',
    refetchInterval: 60_000,
  });
}

export function useRecurringDetail(accountId: string, id: string, enabled = true) {
  return useQuery({
    queryKey: detailKey(accountId, id),
    enabled,
    queryFn: () => engineApi.recurringGet(accountId, id),
    // A run in progress is followed until it settles.
    refetchInterval: (query) => (query.state.data?.runs.some((r) => r.status === 'running') ? 1_500 : false),
  });
}

/** Fetches the list and every detail of the address again. */
export function refreshRecurring(client: QueryClient, accountId: string): Promise<void> {
  return client.invalidateQueries({ queryKey: listKey(accountId) });
}
