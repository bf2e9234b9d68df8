// A rounded toggle with an optional count, pressed when active.
import type { ReactNode } from 'react';
import styles from './Chip.module.css';

export function Chip({ children, active = false, count, onClick, title }: { children: ReactNode; active?: boolean; count?: number; onClick?: () => void; title?: string }) {
  return (
    <button type="button" className={styles.chip} aria-pressed={active} onClick={onClick} title={title}>
      {children}
      {count !== undefined ? <span className={styles.count}>{count}</span> : null}
    </button>
  );
}
