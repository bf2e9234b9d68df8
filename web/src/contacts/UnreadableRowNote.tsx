import type { UnreadableRow } from '../workspace';
import styles from './UnreadableRowNote.module.css';

/** A row of a list the service sent in a form this page cannot read, in the row's place, naming what was wrong. */
export function UnreadableRowNote({ row, what }: { row: UnreadableRow; what: string }) {
  return (
    <div className={styles.row} role="alert" data-testid="unreadable-row" data-row-id={row.id ?? undefined}>
      <span className={styles.title}>This {what} could not be read</span>
      <span className={styles.detail}>{row.id ? `${row.id} · ` : ''}{row.problem}</span>
    </div>
  );
}
