// The label above a form field.
import type { ReactNode } from 'react';
import styles from './FieldLabel.module.css';

export function FieldLabel({ htmlFor, children }: { htmlFor: string; children: ReactNode }) {
  return (
    <label htmlFor={htmlFor} className={styles.label}>
      {children}
    </label>
  );
}
