// A labelled row of mutually exclusive choices (a radio group drawn as segments).
import { cx } from '../ui';
import styles from './Segmented.module.css';

export function Segmented({ label, value, options, onChange }: { label: string; value: string; options: [string, string][]; onChange: (v: string) => void }) {
  return (
    <div className={styles.segmentedRow}>
      <span className={styles.segmentedLabel}>{label}</span>
      <div className={styles.segments} role="radiogroup" aria-label={label}>
        {options.map(([v, text]) => (
          <button className={cx(styles.segment, styles.segmentTone, value === v && styles.segmentOn)} key={v} type="button" role="radio" aria-checked={value === v} onClick={() => onChange(v)}>
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}
