// The title, subtitle and actions at the top of a page.
import type { ReactNode } from 'react';
import styles from './PageHeader.module.css';

export function PageHeader({ title, subtitle, actions, marginBottom = 22 }: { title: ReactNode; subtitle?: ReactNode; actions?: ReactNode; marginBottom?: number }) {
  return (
    <div className={styles.header} style={{ marginBottom }}>
      <div className={styles.text}>
        <h1 className={`font-display ${styles.title}`}>{title}</h1>
        {subtitle ? <div className={styles.subtitle}>{subtitle}</div> : null}
      </div>
      {actions}
    </div>
  );
}
