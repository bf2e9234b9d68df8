// When the series stops: never, after a number of sends, or on a day.
import { useRef, type KeyboardEvent } from 'react';
import { translate } from '../catalog/catalog';
import styles from './EndsField.module.css';

const kinds = [
  { id: 'never', label: 'recurring.ends.never' },
  { id: 'after', label: 'recurring.ends.after' },
  { id: 'on', label: 'recurring.ends.on' },
];

export function EndsField({ kind, count, onDate, startsOn, onChange }: {
  kind: string; count: string; onDate: string; startsOn: string;
  onChange: (patch: { endKind?: string; endAfterCount?: string; endOn?: string }) => void;
}) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const onKey = (e: KeyboardEvent) => {
    const step = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
    if (!step) return;
    e.preventDefault();
    const i = (Math.max(0, kinds.findIndex((k) => k.id === kind)) + step + kinds.length) % kinds.length;
    onChange({ endKind: kinds[i].id });
    buttons.current[i]?.focus();
  };
  return (
    <div className={styles.row}>
      <div role="radiogroup" aria-labelledby="rec-ends-label" className={styles.segments} onKeyDown={onKey}>
        {kinds.map((k, i) => (
          <button key={k.id} ref={(el) => { buttons.current[i] = el; }} type="button" role="radio" aria-checked={kind === k.id}
            tabIndex={kind === k.id ? 0 : -1} className={styles.segment} data-testid={`rec-ends-${k.id}`} onClick={() => onChange({ endKind: k.id })}>
            {translate(k.label)}
          </button>
        ))}
      </div>
      {kind === 'after' ? (
        <span className={styles.extra}>
          <input type="number" min={1} max={1000} step={1} className={`${styles.input} ${styles.count}`} data-testid="rec-end-count"
            aria-label={translate('recurring.ends.afterSuffix')} value={count} onChange={(e) => onChange({ endAfterCount: e.target.value })} />
          {translate('recurring.ends.afterSuffix')}
        </span>
      ) : null}
      {kind === 'on' ? (
        <input type="date" className={styles.input} data-testid="rec-end-on" aria-label={translate('recurring.ends.on')} min={startsOn || undefined}
          value={onDate} onChange={(e) => onChange({ endOn: e.target.value })} />
      ) : null}
    </div>
  );
}
