// The rail or pane of a tab whose screens are not part of this build yet.
import type { Tab } from './appStore';
import styles from './EmptyTab.module.css';

export function EmptyTab({ tab, part }: { tab: Tab; part: 'rail' | 'pane' }) {
  return <div className={styles.grow} data-testid={`${tab}-${part}`} />;
}
