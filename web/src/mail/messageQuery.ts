// The query of one opened message, shared by the reading pane and the list's
// click: the click starts the engine call before the pane has drawn, so the
// answer and the pane's first render overlap instead of following each other.
import { engineApi } from '../bridge/engineApi';
import { queryClient } from '../frame/queryClient';

export function messageQuery(id: string) {
  return { queryKey: ['message', id], queryFn: () => engineApi.openMessage(id) };
}

/**
 * Starts reading a message the pane is about to show. The pane's own query,
 * mounted within the same task, joins this call rather than making another.
 */
export function prefetchMessage(id: string): void {
  void queryClient.prefetchQuery(messageQuery(id));
}
