// "This period": the shown range's counts, a bar per day, its busiest day and
// its average per day.
import { useRef, useState, type KeyboardEvent } from 'react';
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
  // The bars are one Tab stop: the bar last moved to (else the open day's, else
  // the first), and the arrows, Home and End move along them.
  const [moved, setMoved] = useState<string | null>(null);
  const bars = useRef<HTMLDivElement>(null);
  const days = figures.perDay.map((d) => String(d.day));
  const stop = [moved, openDay === null ? null : String(openDay)].find((d) => d !== null && days.includes(d)) ?? days[0];
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
    const at = days.indexOf(stop);
    const to = { ArrowLeft: at - 1, ArrowUp: at - 1, ArrowRight: at + 1, ArrowDown: at + 1, Home: 0, End: days.length - 1 }[e.key];
    if (to === undefined) return;
    // Handled here, so the tab's own arrow keys do not also page the month.
    e.preventDefault();
    e.stopPropagation();
    const day = days[Math.max(0, Math.min(days.length - 1, to))];
    setMoved(day);
    bars.current?.querySelector<HTMLElement>(`[data-bar-day="${day}"]`)?.focus();
  };
  return (
    <section aria-label={translate('calendar.data')}>
      <SectionLabel>{translate('calendar.data')}</SectionLabel>
      <div className={styles.tiles}>
        <Tile value={figures.received} label={translate('calendar.data.received')} kind="received" testId="calendar-figure-received" />
        <Tile value={figures.sent} label={translate('calendar.data.sent')} kind="sent" testId="calendar-figure-sent" />
        <Tile value={figures.unread} label={translate('calendar.data.unread')} testId="calendar-figure-unread" />
      </div>
      <div ref={bars} className={styles.bars} data-dense={figures.perDay.length > 10 ? '' : undefined} data-testid="calendar-bars"
        role="toolbar" aria-label={translate('calendar.data')} onKeyDown={onKeyDown}>
        {figures.perDay.map((d) => (
          <button key={d.day} type="button" className={styles.bar} data-open={d.day === openDay ? '' : undefined}
            data-bar-day={d.day} tabIndex={String(d.day) === stop ? 0 : -1}
            onFocus={() => setMoved(String(d.day))}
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
