// The first message opened after the page loads paid for code the list never
// runs: the thread's components, their hooks and the day-and-time formatter
// are compiled and built on their first call, inside the click. Once the list
// is drawn and the page is idle, one thread made from a row of the list is
// rendered into a node outside the document (nothing is shown, no frame
// loads, no engine call is made) and dropped again a frame later, so the
// click finds that work done and holds nothing of it.
import { createRoot } from 'react-dom/client';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import type { ThreadDetail } from '../bridge/types';
import type { Desk } from '../frame/desk';
import type { DisplayRow } from './grouping';
import { messageQuery } from './messageQuery';
import { Thread } from './Thread';

let warmed = false;

/** The answer the warm thread shows: the row's own text, one message with a body frame and one without. */
export function warmDetail(row: DisplayRow): ThreadDetail {
  const item = { outgoing: false, from: row.from, fromName: row.fromName, to: row.to, cc: [], occurredAt: row.receivedAt, subject: row.subject,
    blockedImages: 0, imagesAllowed: false, bodyExpired: false, loaded: true, auth: { ok: true } };
  return {
    row: { ...row, source: 'server', groupUnreadIds: [] } as DisplayRow,
    subject: row.subject,
    items: [
      { ...item, id: row.id, html: '<p></p>' },
      { ...item, id: `${row.id}:warm`, text: row.snippet },
    ],
    bounced: false,
    replyFrom: null,
  };
}

const idle = (run: () => void) =>
  typeof requestIdleCallback === 'function' ? requestIdleCallback(run, { timeout: 2000 }) : setTimeout(run, 300);
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** Once per page, at idle: a thread of `row` rendered off the document, then unmounted. */
export function warmThreadOnce(row: DisplayRow | undefined, desk: Desk): void {
  if (warmed || !row || typeof document === 'undefined') return;
  warmed = true;
  idle(() => {
    const detail = warmDetail(row);
    // A client of its own: nothing of the warm answer reaches the page's cache.
    const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
    client.setQueryData(messageQuery(row.id).queryKey, detail);
    const root = createRoot(document.createElement('div'));
    root.render(
      <QueryClientProvider client={client}>
        <Thread id={row.id} desk={desk} rows={[detail.row]} actions={{}} />
      </QueryClientProvider>,
    );
    // The thread draws its tool bar a frame after the body: both are rendered before it goes.
    void nextFrame().then(nextFrame).then(() => {
      root.unmount();
      client.clear();
    });
  });
}
