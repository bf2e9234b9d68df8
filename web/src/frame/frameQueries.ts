// The signed-in frame's own queries whose answers it mostly does not draw.
//
// A query whose result a component reads nothing of tells that component of
// every change to it (TanStack Query tracks only what a render touched, and
// with nothing touched it reports all), and here the component is the whole
// frame: each outbox poll drew it all again twice, and so did the workspace
// account's answer, asked for by another view, on a tab that does not show it.
import { engineApi } from '../bridge/engineApi';

/** The outbox, kept fresh every 15 s while the frame is shown; the frame is told of none of it. */
export const outboxPoll = {
  queryKey: ['outbox'],
  queryFn: engineApi.outbox,
  refetchInterval: 15_000,
  notifyOnChangeProps: [] as never[],
};

/**
 * The workspace account whose address the Contacts tab's title shows: read
 * only on that tab, where the frame hears of its data; on the others it hears
 * nothing of it.
 */
export function workspaceAccount(accountId: string | null, shown: boolean) {
  return {
    queryKey: ['contactsAccount', accountId],
    queryFn: () => engineApi.contactsAccount(accountId),
    enabled: shown,
    notifyOnChangeProps: shown ? ['data' as const] : [],
  };
}
