// The notes under a thread about its sending state.
import { translate } from '../catalog/catalog';
import { Icon } from '../ui';
import { formatWhen } from '../ui/times';
import { type DisplayRow } from './grouping';
import styles from './StatusNotes.module.css';

export function StatusNotes({ row }: { row: DisplayRow }) {
  const note = (icon: string, text: string, tint: string, testId: string) => (
    <div className={styles.row} role="status" data-testid={testId} style={{ background: `var(${tint})` }}>
      <Icon name={icon} size={14} />{text}
    </div>
  );
  return (
    <>
      {row.scheduledAt ? note('calendar', translate('later.scheduledNote', { when: formatWhen(row.scheduledAt) }), '--c-accent-soft', 'scheduled-note')
        : row.scheduleError ? note('shield', translate('later.notSent', { why: row.scheduleError }), '--c-warning-soft', 'schedule-error') : null}
      {row.snoozedUntil ? note('clock', translate('snooze.note', { when: formatWhen(row.snoozedUntil) }), '--c-accent-soft', 'snoozed-note') : null}
    </>
  );
}
