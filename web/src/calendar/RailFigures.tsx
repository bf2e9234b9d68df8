// "This period": the shown range's counts, a bar per day, its busiest day and
// its average per day.
import { translate } from '../catalog/catalog';
import { SectionLabel } from '../ui';
import { averageText, type RangeFigures } from './items';
import { calendarStore, useCalendar } from './calendarStore';
import { barDate, shortMonthDay, summaryText } from './texts';
import styles from './RailFigures.module.css';

const BAR_HEIGHT = 46;
const part = (count: number, largest: number) => (count ? Math.max(2, Math.round((count / largest) * BAR_HEIGHT)) : 0);

function Tile({ value, label, kind, testId }: { value: number; label: string; kind?: 'received' | 'sent'; testId: string }) {
  return (
    <div className={styles.tile} title={label}>
      <span className={styles.figure}>
        {kind ? <span aria-hidden="true" className={styles.mark} data-kind={kind} /> : null}
        <span className={styles.number} data-testid={testId}>{value}</span>
      </span>
      {/* Each figure names itself: a bare number beside two marked ones read as nothing in particular. */}
      <span className={styles.tileLabel}>{label}</span>
    </div>
  );
}

export function RailFigures({ figures }: { figures: RangeFigures }) {
  const openDay = useCalendar((s) => s.openDay);
  const largest = Math.max(1, ...figures.perDay.map((d) => d.total));
  const busiest = figures.busiest;
  return (
    <section aria-label={translate('calendar.data')}>
      <SectionLabel>{translate('calendar.data')}</SectionLabel>
      <div className={styles.tiles}>
        <Tile value={figures.received} label={translate('calendar.data.received')} kind="received" testId="calendar-figure-received" />
        <Tile value={figures.sent} label={translate('calendar.data.sent')} kind="sent" testId="calendar-figure-sent" />
        <Tile value={figures.unread} label={translate('calendar.data.unread')} testId="calendar-figure-unread" />
      </div>
      <div className={styles.bars} data-dense={figures.perDay.length > 10 ? '' : undefined} data-testid="calendar-bars">
        {figures.perDay.map((d) => (
          <button key={d.day} type="button" className={styles.bar} data-open={d.day === openDay ? '' : undefined}
            title={`${barDate(d.day)} — ${summaryText(d.received, d.sent)}`} aria-label={`${barDate(d.day)} — ${summaryText(d.received, d.sent)}`}
            onClick={() => calendarStore.getState().openDayPanel(d.day)}>
            {d.total === 0 ? <span className={styles.empty} /> : null}
            {d.sent ? <span className={styles.sent} style={{ height: part(d.sent, largest) }} /> : null}
            {d.received ? <span className={styles.received} style={{ height: part(d.received, largest) }} /> : null}
          </button>
        ))}
      </div>
      <div className={styles.line}>
        <span>{translate('calendar.data.busiest')}</span>
        <span className={styles.value} data-testid="calendar-busiest">
          {busiest ? `${shortMonthDay(busiest.day)} · ${busiest.total}` : translate('calendar.data.none')}
        </span>
      </div>
      <div className={styles.line}>
        <span>{translate('calendar.data.average')}</span>
        <span className={styles.value} data-testid="calendar-average">{averageText(figures.average)}</span>
      </div>
    </section>
  );
}
