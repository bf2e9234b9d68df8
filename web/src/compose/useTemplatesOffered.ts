// Whether an address offers templates at all: the Use a template button shows only then. Until the
// list is known, and when it cannot be read, the button stays (its picker says what went wrong).
import { useQuery } from '@tanstack/react-query';
import { engineApi } from '../bridge/engineApi';

export function useTemplatesOffered(accountId: string | null | undefined): boolean {
  const list = useQuery({
    queryKey: ['templates', accountId],
    queryFn: () => engineApi.templates(accountId!),
    enabled: Boolean(accountId),
    staleTime: 30_000,
    retry: false,
  });
  return !(list.data && list.data.length === 0);
}
