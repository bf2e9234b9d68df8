// The window's drag region: whatever in a title strip is not a control.
import type { MouseEvent } from 'react';
import { inShell, invokeCommand } from '../../bridge/shell';

/** Mouse-down on a drag region moves the window (a double click maximises). */
export function dragRegion(e: MouseEvent<HTMLElement>) {
  if (!inShell || e.button !== 0) return;
  if ((e.target as Element).closest('button, input, a, select, textarea')) return;
  void invokeCommand(e.detail === 2 ? 'plugin:window|toggle_maximize' : 'plugin:window|start_dragging', {}).catch(() => {});
}
