// The keys of the tab bar (the tabs pattern) and the ids that tie its tabs to the pane they show.
import type { Tab } from './appStore';

/** The id of the main pane, which every tab controls (it shows the shown tab). */
export const tabPanelId = 'ov-tab-panel';
export const tabButtonId = (tab: Tab) => `ov-tab-${tab}`;

/** The tab a key moves to from `from`, or null for a key the bar leaves alone. */
export function tabAfterKey(order: readonly Tab[], from: Tab, key: string): Tab | null {
  const at = Math.max(0, order.indexOf(from));
  const last = order.length - 1;
  const to = key === 'ArrowRight' || key === 'ArrowDown' ? (at === last ? 0 : at + 1)
    : key === 'ArrowLeft' || key === 'ArrowUp' ? (at === 0 ? last : at - 1)
    : key === 'Home' ? 0
    : key === 'End' ? last
    : null;
  return to === null ? null : (order[to] ?? null);
}
