// A labelled on/off setting with an optional hint.
import styles from './Switch.module.css';

export function Switch({ label, hint, on, onChange, testId }: { label: string; hint?: string; on: boolean; onChange: (on: boolean) => void; testId?: string }) {
  return (
    <label className={styles.switchRow}>
      <span className={styles.switchText}>
        {label}
        {hint ? <span className={styles.hint}>{hint}</span> : null}
      </span>
      <input type="checkbox" role="switch" checked={on} onChange={(e) => onChange(e.target.checked)} data-testid={testId} />
    </label>
  );
}
