// The page's one data-fetching client: no retries, no refetch on focus, data
// stale at once (the engine's events say when to fetch again).
import { QueryClient } from '@tanstack/react-query';

export const queryClient = new QueryClient({
  defaultOptions: { queries: { retry: false, refetchOnWindowFocus: false, staleTime: 0 } },
});
