// The alert under a field, or its hint when there is no error.
import type { ReactNode } from 'react';
import styles from './FieldError.module.css';

export function FieldError({ error, hint }: { error?: ReactNode; hint?: ReactNode }) {
  if (error)
    return (
      <div role="alert" className={styles.error}>
        {error}
      </div>
    );
  if (hint) return <div className={styles.hint}>{hint}</div>;
  return null;
}
