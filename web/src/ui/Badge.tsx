// A small rounded label in one of the tone colours (gray when the kind is unknown).
import type { CSSProperties, ReactNode } from 'react';
import styles from './Badge.module.css';

export function Badge({ kind = 'gray', children, style }: { kind?: string; children: ReactNode; style?: CSSProperties }) {
  return (
    <span className={styles.badge} data-kind={kind} style={style}>
      {children}
    </span>
  );
}
