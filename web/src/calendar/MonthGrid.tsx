// The month: weekday names over a grid of days (weekends left out when hidden);
// each cell shows as many chips as its height allows.
import { useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { dayOf, isWeekend, type Day, type Range } from './days';
import { chipsThatFit, type CalendarItem } from './items';
import { useCalendar } from './calendarStore';
import { MonthCell } from './MonthCell';
import { useDayRoving } from './useDayRoving';
import { shortWeekday } from './texts';
import styles from './MonthGrid.module.css';

// The weeks' last laid-out height, kept from one showing of the tab to the
// next: the month shown again starts with the chips that fit, not a guess.
let lastHeight: number | null = null;

// The height comes from the observer, after the frame's own layout and before
// its paint, never read from the element while the tab opens (that read would
// lay the whole new tab out once more in the middle of its commit). The update
// is flushed there, so the first painted month already holds the chips that fit.
function useHeight<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [height, setHeight] = useState<number | null>(lastHeight);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (!box) return;
      // Whole pixels, as the element's own client height gives them.
      const h = Math.round(box.height);
      lastHeight = h;
      flushSync(() => setHeight(h));
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, height] as const;
}

export function MonthGrid({ range, byDay, label }: { range: Range; byDay: Map<Day, CalendarItem[]>; label: string }) {
  const showWeekends = useCalendar((s) => s.showWeekends);
  const showTimes = useCalendar((s) => s.showTimes);
  const openDay = useCalendar((s) => s.openDay);
  const [body, height] = useHeight<HTMLDivElement>();
  const columns = showWeekends ? 7 : 5;
  const days = showWeekends ? range.grid : range.grid.filter((d) => !isWeekend(d));
  const rows: Day[][] = [];
  for (let i = 0; i < days.length; i += columns) rows.push(days.slice(i, i + columns));
  const fit = chipsThatFit(height, rows.length);
  const today = dayOf(Date.now());
  const roving = useDayRoving(days);
  const template = { gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` };
  return (
    <div role="grid" aria-label={label} ref={roving.box} onKeyDown={roving.onKeyDown} className={styles.month} data-testid="calendar-month" data-columns={columns}>
      <div role="row" className={styles.weekdays} style={template}>
        {rows[0]?.map((d) => <div role="columnheader" key={d} className={styles.weekday}>{shortWeekday(d).toUpperCase()}</div>)}
      </div>
      <div ref={body} className={styles.body}>
        {rows.map((week) => (
          <div role="row" key={week[0]} className={styles.row} style={template}>
            {week.map((d) => (
              <MonthCell key={d} day={d} items={byDay.get(d)} fit={fit} open={d === openDay} today={d === today}
                outside={d < range.start || d >= range.end} weekend={isWeekend(d)} showTime={showTimes} tabStop={d === roving.active} />
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}
