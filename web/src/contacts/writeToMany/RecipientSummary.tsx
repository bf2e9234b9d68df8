// Who Write to many goes to: how many people at how many companies, how many are ready, skipped or
// left out, and how many the service named but could not be read.
import { Badge } from '../../ui';
import { peopleCount } from './writeToMany';
import styles from './RecipientSummary.module.css';

export interface RecipientSummaryProps {
  loaded: boolean;
  error: string | null;
  peopleTotal: number;
  /** Recipients the service named whose record did not read: never sent to, and said. */
  unreadable: number;
  companies: number;
  selectionTitle: string;
  ready: number;
  skipped: number;
  leftOut: number;
}

export function RecipientSummary({ loaded, error, peopleTotal, unreadable, companies, selectionTitle, ready, skipped, leftOut }: RecipientSummaryProps) {
  return (
    <div className={styles.summary} data-testid="wtm-summary">
      {error !== null ? (
        <span className={styles.error}>{error}</span>
      ) : !loaded ? (
        <span className={styles.hint}>Reading who this goes to…</span>
      ) : (
        <>
          <span>Send to </span>
          <strong>{peopleCount(peopleTotal)}</strong>
          <span>{` at ${companies} ${companies === 1 ? 'company' : 'companies'}${selectionTitle}`}</span>
          <span className={styles.badges}>
            <Badge kind="green">{`${ready} ready`}</Badge>
            {skipped > 0 ? <Badge kind="amber">{`${skipped} skipped`}</Badge> : null}
            {leftOut > 0 ? <Badge kind="gray">{`${leftOut} left out`}</Badge> : null}
          </span>
          {unreadable > 0 ? (
            <span className={styles.error} role="alert" data-testid="wtm-unreadable">
              {`${unreadable === 1 ? '1 recipient' : `${unreadable} recipients`} could not be read and will not be sent to.`}
            </span>
          ) : null}
        </>
      )}
    </div>
  );
}
