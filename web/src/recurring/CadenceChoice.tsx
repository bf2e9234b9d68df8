// The four cadences as a radio group, with the day of the week for "weekly".
import { useRef, type KeyboardEvent } from 'react';
import { translate, translateOrNull } from '../catalog/catalog';
import { frequencies } from './preview';
import { CadencePicture } from './CadencePicture';
import styles from './CadenceChoice.module.css';

const texts: Record<string, [string, string]> = {
  daily: ['recurring.freq.daily', 'recurring.freq.dailyHint'],
  weekly: ['recurring.freq.weekly', 'recurring.freq.weeklyHint'],
  every_30_days: ['recurring.freq.every30', 'recurring.freq.every30Hint'],
  month_end: ['recurring.freq.monthEnd', 'recurring.freq.monthEndHint'],
};

/** Arrow keys move the choice within a radio group, as the platform's own radios do. */
function arrows<T>(values: readonly T[], current: T, choose: (v: T) => void, buttons: (HTMLButtonElement | null)[]) {
  return (e: KeyboardEvent) => {
    const step = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
    if (!step) return;
    e.preventDefault();
    const i = (Math.max(0, values.indexOf(current)) + step + values.length) % values.length;
    choose(values[i]);
    buttons[i]?.focus();
  };
}

const weekdays = [1, 2, 3, 4, 5, 6, 7] as const;

export function CadenceChoice({ frequency, weekday, onFrequency, onWeekday }: {
  frequency: string; weekday: number | null; onFrequency: (f: string) => void; onWeekday: (d: number) => void;
}) {
  const choiceRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const dayRefs = useRef<(HTMLButtonElement | null)[]>([]);
  return (
    <div>
      <div role="radiogroup" aria-label={translate('recurring.freq.label')} className={styles.group}
        onKeyDown={arrows(frequencies, frequency as (typeof frequencies)[number], onFrequency, choiceRefs.current)}>
        {frequencies.map((f, i) => {
          const on = f === frequency;
          return (
            <button key={f} ref={(el) => { choiceRefs.current[i] = el; }} type="button" role="radio" aria-checked={on} tabIndex={on || (i === 0 && !frequencies.includes(frequency as never)) ? 0 : -1}
              className={styles.choice} data-testid={`cadence-${f}`} onClick={() => onFrequency(f)}>
              <CadencePicture frequency={f} selected={on} />
              <span>
                <div className={styles.label}>{translate(texts[f][0])}</div>
                <div className={styles.hint}>{translate(texts[f][1])}</div>
              </span>
            </button>
          );
        })}
      </div>
      {frequency === 'weekly' ? (
        <>
          <div className={styles.weekdayLabel} id="rec-weekday-label">{translate('recurring.weekday.label')}</div>
          <div role="radiogroup" aria-labelledby="rec-weekday-label" className={styles.weekdays}
            onKeyDown={arrows(weekdays, (weekday ?? 1) as (typeof weekdays)[number], onWeekday, dayRefs.current)}>
            {weekdays.map((d, i) => (
              <button key={d} ref={(el) => { dayRefs.current[i] = el; }} type="button" role="radio" aria-checked={d === weekday} tabIndex={d === (weekday ?? 1) ? 0 : -1}
                aria-label={translateOrNull(`recurring.weekday.${d}`) ?? String(d)} className={styles.chip} data-testid={`weekday-${d}`} onClick={() => onWeekday(d)}>
                {translate(`recurring.weekdayShort.${d}`)}
              </button>
            ))}
          </div>
        </>
      ) : null}
    </div>
  );
}
