// What can be done with the selected contacts. It floats over the foot of the list instead of
// taking a place above it, so ticking a row never moves the rows under the pointer.
import { useLayoutEffect, useRef } from 'react';
import { Button } from '../../ui';
import styles from './PeopleList.module.css';

export interface BulkBarProps {
  count: number;
  sendReason: string | null;
  deleteReason: string | null;
  onWrite: () => void;
  onPick: (mode: 'add' | 'remove') => void;
  onDelete: () => void;
  onClear: () => void;
}

export function BulkBar({ count, sendReason, deleteReason, onWrite, onPick, onDelete, onClear }: BulkBarProps) {
  // The room it takes at the foot of the scrolled pane while it floats (its height, which
  // grows when it wraps, its offset and the pane's padding), kept on the list's page for the
  // rows' scroll margin: a row the focus moves to scrolls clear of the bar.
  const bar = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = bar.current;
    const page = el?.closest<HTMLElement>(`.${styles.page}`);
    if (!el || !page) return;
    let pane: HTMLElement | null = el.parentElement;
    while (pane && !/(auto|scroll)/.test(getComputedStyle(pane).overflowY)) pane = pane.parentElement;
    const keep = () => {
      const offset = parseFloat(getComputedStyle(el).bottom) || 0;
      const padding = pane ? parseFloat(getComputedStyle(pane).paddingBottom) || 0 : 0;
      page.style.setProperty('--bulk-room', `${Math.ceil(el.getBoundingClientRect().height + offset + padding) + 8}px`);
    };
    keep();
    const watch = new ResizeObserver(keep);
    watch.observe(el);
    return () => {
      watch.disconnect();
      page.style.removeProperty('--bulk-room');
    };
  }, []);
  return (
    <div ref={bar} role="toolbar" aria-label="Selected contacts" className={styles.bulk} data-testid="bulk-bar">
      <b data-testid="selected-count">{count.toLocaleString('en-US')} selected</b>
      <Button variant="secondary" icon="send" disabled={sendReason !== null} disabledReason={sendReason} data-testid="bulk-write-to-many" onClick={onWrite}>Write email…</Button>
      <Button variant="secondary" onClick={() => onPick('add')} data-testid="bulk-add-to-audience">Add to audience…</Button>
      <Button variant="secondary" onClick={() => onPick('remove')} data-testid="bulk-remove-from-audience">Remove from audience…</Button>
      <Button variant="secondary" icon="trash" disabled={deleteReason !== null} disabledReason={deleteReason} onClick={onDelete} data-testid="bulk-delete-contacts">Delete…</Button>
      <Button variant="secondary" onClick={onClear}>Clear selection</Button>
    </div>
  );
}
