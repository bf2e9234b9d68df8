// A labelled on/off switch of the settings cards; locked and read-only ones ignore presses.
import styles from './Toggle.module.css';

export function Toggle({ testId, label, hint, on, onChange, locked, reason }: {
  testId: string;
  label: string;
  hint?: string;
  on: boolean;
  onChange: (on: boolean) => void;
  locked?: boolean;
  reason?: string | null;
}) {
  const inert = locked || !!reason;
  return (
    <div className={styles.row}>
      <div className={styles.text}>
        <span className={styles.label}>{label}{locked ? ' · locked' : ''}</span>
        {hint ? <span className={styles.hint}>{hint}</span> : null}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={label}
        aria-disabled={inert || undefined}
        title={locked ? 'Always on' : reason ?? undefined}
        data-testid={testId}
        className={styles.switch}
        onClick={() => {
          if (!inert) onChange(!on);
        }}
      >
        <span className={styles.knob} />
      </button>
    </div>
  );
}
