// A radio group of equal buttons, the chosen one raised.
import styles from './Choice.module.css';

export interface ChoiceOption<T extends string | number> {
  value: T;
  label: string;
}

export function Choice<T extends string | number>({ label, options, value, onChange, columns, testId }: {
  label: string;
  options: readonly ChoiceOption<T>[];
  value: T;
  onChange: (value: T) => void;
  columns?: number;
  testId?: string;
}) {
  return (
    <div role="radiogroup" aria-label={label} className={styles.group} data-testid={testId}
      style={{ gridTemplateColumns: `repeat(${columns ?? options.length}, 1fr)` }}>
      {options.map((o) => (
        <button key={o.value} type="button" role="radio" aria-checked={o.value === value} className={styles.option}
          data-value={o.value} onClick={() => onChange(o.value)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}
