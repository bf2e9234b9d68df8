// A bordered surface that groups related content.
import type { CSSProperties, ReactNode } from 'react';
import { cx } from './cx';
import styles from './Panel.module.css';

export function Panel({ children, style, className }: { children: ReactNode; style?: CSSProperties; className?: string }) {
  return (
    <div className={cx(className, styles.panel)} style={style}>
      {children}
    </div>
  );
}
