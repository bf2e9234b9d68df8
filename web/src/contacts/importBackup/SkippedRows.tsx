// Why rows were skipped: each reason with its count, and the first skipped rows.
import type { ReasonCount, SkippedRow } from '../../workspace';
import { skippedToggle } from './contactsFiles';
import styles from './SkippedRows.module.css';

export function SkippedRows({ reasons, rows, maxHeight, heading }: { reasons: ReasonCount[]; rows: SkippedRow[]; maxHeight: number; heading?: string }) {
  return (
    <div className={styles.block}>
      {heading ? <h4 className={styles.heading}>{heading}</h4> : null}
      <ul className={styles.reasons}>
        {reasons.map((r) => <li key={r.reason}><span>{r.reason}</span><b>{r.count.toLocaleString('en-US')}</b></li>)}
      </ul>
      {rows.length ? (
        <details className={styles.details}>
          <summary>{skippedToggle(rows.length)}</summary>
          <ul className={styles.rows} style={{ maxHeight }}>
            {rows.map((r, i) => (
              <li key={i}><span className={styles.line}>L{r.line}</span><span className={styles.email}>{r.email || 'No email'}</span><span>{r.reason}</span></li>
            ))}
          </ul>
        </details>
      ) : null}
    </div>
  );
}
