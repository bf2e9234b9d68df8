// One check box row of the rail, with an optional colour mark.
import type { ReactNode } from 'react';
import styles from './CheckRow.module.css';

export function CheckRow({ checked, onChange, disabled = false, kind, testId, children }: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  /** The colour mark of a kind of mail. */
  kind?: 'received' | 'sent';
  testId?: string;
  children: ReactNode;
}) {
  return (
    <label className={`ov-rail-item ${styles.row}`} data-disabled={disabled ? '' : undefined}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} data-testid={testId} className={styles.box} />
      {kind ? <span aria-hidden="true" className={styles.mark} data-kind={kind} /> : null}
      <span className={styles.text}>{children}</span>
    </label>
  );
}
