// One clickable line of the mail rail, indented by its level, marked when current.
import { type ReactNode } from 'react';
import { cx } from '../ui';
import styles from './RailItem.module.css';

export function RailItem({ current, onClick, height, indent = 0, title, testId, children }: { current: boolean; onClick: () => void; height: number; indent?: number; title?: string; testId?: string; children: ReactNode }) {
  return (
    <button type="button" className={cx(`ornevo-nav-item ov-rail-item ${styles.item}`, styles.itemTone, current && styles.itemCurrent)} aria-current={current ? 'page' : undefined} data-active={current ? '' : undefined}
      onClick={onClick} title={title} data-testid={testId}
      style={{ height, padding: `0 8px 0 ${10 + 16 * indent}px` }}>
      {children}
    </button>
  );
}
