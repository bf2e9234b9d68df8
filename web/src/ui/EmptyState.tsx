// What a list shows when it has nothing to show.
import type { ReactNode } from 'react';
import styles from './EmptyState.module.css';
import { Icon } from './icons';

export function EmptyState({ icon, title, text }: { icon: string; title: ReactNode; text?: ReactNode }) {
  return (
    <div data-testid="empty-state" className={styles.empty}>
      <span className={styles.icon}>
        <Icon name={icon} size={20} />
      </span>
      <div className={styles.title}>{title}</div>
      {text ? <div className={styles.text}>{text}</div> : null}
    </div>
  );
}
