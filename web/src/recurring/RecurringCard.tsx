// One row of the recurring list: its next date, name, state and people.
import { translate } from '../catalog/catalog';
import type { RecurringSend } from '../bridge/recurringTypes';
import { Icon } from '../ui';
import { DateCard } from './DateCard';
import { RecipientStack } from './RecipientStack';
import { StatusBadge } from './StatusBadge';
import { relativeTime } from './display';
import { recurringStore } from './store';
import styles from './RecurringCard.module.css';

// A paused send has no next date until it resumes: it reads as paused, not as one with no more sends.
function nextLine(send: RecurringSend): string {
  if (send.status === 'ended') return translate('recurring.noNext');
  if (send.status === 'paused') return translate('recurring.status.paused');
  if (!send.nextRunAt) return translate('recurring.noNext');
  return translate('recurring.nextIn', { relative: relativeTime(send.nextRunAt) });
}

export function RecurringCard({ send, selected }: { send: RecurringSend; selected: boolean }) {
  return (
    <div role="option" aria-selected={selected} tabIndex={0} className={styles.card} data-testid={`recurring-card-${send.id}`}
      onClick={() => recurringStore.getState().set({ selectedId: send.id, editor: null, flash: null })}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          recurringStore.getState().set({ selectedId: send.id, editor: null, flash: null });
        }
      }}>
      <DateCard at={send.status === 'ended' ? null : send.nextRunAt} zone={send.rule.timezone} tone={send.status} width={48} />
      <div className={styles.body}>
        <div className={styles.title}>
          <span className={styles.name}>{send.name}</span>
          <StatusBadge status={send.status} />
        </div>
        <div className={styles.summary}>{send.summary ?? ''}</div>
        <div className={styles.line}>
          <RecipientStack recipients={send.recipients} />
          <span className={`${styles.template} ${send.template.available ? '' : styles.gone}`}>
            <Icon name="book" size={12} />
            {send.template.name}
          </span>
          <span className={styles.next} data-testid="recurring-card-next">{nextLine(send)}</span>
        </div>
        {send.pausedReason ? <div className={styles.why}>{translate('recurring.pausedBecause', { why: send.pausedReason })}</div> : null}
      </div>
    </div>
  );
}
