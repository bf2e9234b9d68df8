// The recurring list as the tab shows it.
import type { RecurringSend } from '../bridge/recurringTypes';

/** Filtered by status ("all" keeps every row), with ended sends after all others in the service's order. */
export function shownRows(rows: RecurringSend[], filter: string): RecurringSend[] {
  const kept = filter === 'all' ? rows : rows.filter((r) => r.status === filter);
  return [...kept.filter((r) => r.status !== 'ended'), ...kept.filter((r) => r.status === 'ended')];
}
