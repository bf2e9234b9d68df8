// The time column of a list row: the received, scheduled or snoozed-until time.
import { translate } from '../catalog/catalog';
import { Icon, Tooltip } from '../ui';
import { formatListTime } from '../ui/format';
import { type DisplayRow } from './grouping';

// `id` names the cell for the row's description: the row reads its time after its name, not inside it.
export function TimeCell({ row, folder, id }: { row: DisplayRow; folder: string; id?: string }) {
  const long = (ms: number) => new Date(ms).toLocaleString(undefined, { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  if (row.scheduledAt)
    return (
      <Tooltip content={translate('later.scheduledFor', { when: long(row.scheduledAt) })}>
        <span className="ov-row-time" id={id} aria-hidden="true"><Icon name="calendar" size={12} />{formatListTime(row.scheduledAt)}</span>
      </Tooltip>
    );
  if (folder === 'snoozed' && row.snoozedUntil)
    return (
      <Tooltip content={translate('snooze.note', { when: long(row.snoozedUntil) })}>
        <span className="ov-row-time" id={id} aria-hidden="true"><Icon name="clock" size={12} />{formatListTime(row.snoozedUntil)}</span>
      </Tooltip>
    );
  if (row.resurfacedAt)
    return (
      <Tooltip content={translate('snooze.backFlash')}>
        <span className="ov-row-time" id={id} aria-hidden="true"><Icon name="clock" size={12} />{formatListTime(row.resurfacedAt)}</span>
      </Tooltip>
    );
  return <span className="ov-row-time" id={id} aria-hidden="true">{formatListTime(row.receivedAt)}</span>;
}
