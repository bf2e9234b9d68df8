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
 * mounted meanwhile, joins this call rather than making another. Settles once
 * the answer (or its error) is in the page's cache.
 */
export function prefetchMessage(id: string): Promise<void> {
  return queryClient.prefetchQuery(messageQuery(id));
}

/** The page's cache holds an answer for the message (the pane can draw it at once). */
export function messageHeld(id: string): boolean {
  return queryClient.getQueryData(messageQuery(id).queryKey) !== undefined;
}
