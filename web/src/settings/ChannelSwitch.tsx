// The two-choice control of the update channel: a radio group whose checked
// button alone is in the tab order; the arrow keys switch to the other value.
import { useRef, type KeyboardEvent } from 'react';
import { translate } from '../catalog/catalog';
import styles from './ChannelSwitch.module.css';

const values = ['stable', 'beta'] as const;

export function ChannelSwitch({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const refs = useRef<Record<string, HTMLButtonElement | null>>({});
  const current = value === 'beta' ? 'beta' : 'stable';
  const onKey = (e: KeyboardEvent) => {
    if (!['ArrowRight', 'ArrowLeft', 'ArrowDown', 'ArrowUp'].includes(e.key)) return;
    e.preventDefault();
    const other = current === 'beta' ? 'stable' : 'beta';
    onChange(other);
    refs.current[other]?.focus();
  };
  return (
    <div className={styles.row}>
      <span id="update-channel-label" className={styles.label}>{translate('update.channel')}</span>
      <div role="radiogroup" aria-labelledby="update-channel-label" className={styles.group} onKeyDown={onKey}>
        {values.map((v) => (
          <button key={v} type="button" role="radio" data-value={v} aria-checked={v === current}
            tabIndex={v === current ? 0 : -1} className={styles.choice}
            ref={(el) => { refs.current[v] = el; }}
            onClick={() => { if (v !== current) onChange(v); }}>
            {translate(v === 'beta' ? 'update.beta' : 'update.stable')}
          </button>
        ))}
      </div>
    </div>
  );
}
