// Why rows were skipped: each reason with its count, and the first skipped rows.
import { useRef } from 'react';
import { useOverflows } from '../../ui/useOverflows';
import type { ReasonCount, SkippedRow } from '../../workspace';
import { skippedToggle } from './contactsFiles';
import styles from './SkippedRows.module.css';

export function SkippedRows({ reasons, rows, maxHeight, heading }: { reasons: ReasonCount[]; rows: SkippedRow[]; maxHeight: number; heading?: string }) {
  // The list holds no control: while it scrolls it is a Tab stop of its own, or the keyboard could
  // not scroll it in WebKitGTK.
  const list = useRef<HTMLUListElement>(null);
  const scrolls = useOverflows(list, rows.length > 0);
  return (
    <div className={styles.block}>
      {heading ? <h4 className={styles.heading}>{heading}</h4> : null}
      <ul className={styles.reasons}>
        {reasons.map((r) => <li key={r.reason}><span>{r.reason}</span><b>{r.count.toLocaleString('en-US')}</b></li>)}
      </ul>
      {rows.length ? (
        <details className={styles.details}>
          <summary>{skippedToggle(rows.length)}</summary>
          <ul ref={list} className={styles.rows} style={{ maxHeight }} aria-label="Skipped rows" tabIndex={scrolls ? 0 : undefined} data-testid="skipped-rows">
            {rows.map((r, i) => (
              <li key={i}><span className={styles.line}>L{r.line}</span><span className={styles.email}>{r.email || 'No email'}</span><span>{r.reason}</span></li>
            ))}
          </ul>
        </details>
      ) : null}
    </div>
  );
}
