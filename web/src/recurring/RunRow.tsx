// One run of a recurring send in its history; opens to show each person's result.
import { useState } from 'react';
import { translate } from '../catalog/catalog';
import type { RecurringRun } from '../bridge/recurringTypes';
import { Icon } from '../ui';
import { dateTimeText, lastRunText, runStatusColor } from './display';
import styles from './RunRow.module.css';

export function RunRow({ run, zone }: { run: RecurringRun; zone: string }) {
  const [open, setOpen] = useState(false);
  const colour = runStatusColor(run.status);
  return (
    <div className={styles.row} data-testid="recurring-run">
      <button type="button" className={styles.head} aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className={styles.dot} style={colour ? { background: colour, borderColor: colour } : undefined} />
        <span className={styles.when}>
          <div className={styles.date}>{dateTimeText(run.startedAt ?? run.occurrenceAt, zone)}</div>
          <div className={styles.how}>
            {`${translate(run.trigger === 'manual' ? 'recurring.run.manual' : 'recurring.run.schedule')} · ${lastRunText(run.status)}`}
          </div>
        </span>
        <span className={`${styles.counts} ${run.failedCount > 0 ? styles.failed : ''}`}>
          {translate('recurring.run.counts', { sent: run.sentCount, total: run.recipientCount })}
        </span>
        <Icon name="arrow" size={14} className={`${styles.chevron} ${open ? styles.open : ''}`} />
      </button>
      {open ? (
        <div className={styles.results}>
          {run.error ? <div className={styles.error}>{run.error}</div> : null}
          {run.results.map((r, i) => (
            <div key={`${r.email}-${i}`} className={styles.result}>
              <span className={styles.resultDot} data-sent={r.status === 'sent' ? '' : undefined} />
              <span className={styles.address}>{r.email}</span>
              <span className={styles.outcome}>
                {r.status === 'sent' ? translate('recurring.desktop.result.sent') : (r.error || translate('recurring.desktop.result.failed'))}
              </span>
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}
