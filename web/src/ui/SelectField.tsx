// A labelled native select with its error or hint below.
import type { ReactNode, SelectHTMLAttributes } from 'react';
import { FieldError } from './FieldError';
import { FieldLabel } from './FieldLabel';
import styles from './inputs.module.css';

interface SelectFieldProps extends SelectHTMLAttributes<HTMLSelectElement> {
  id: string;
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
}

export function SelectField({ id, label, hint, error, className, style, children, ...select }: SelectFieldProps) {
  return (
    <div className={className} style={style}>
      <FieldLabel htmlFor={id}>{label}</FieldLabel>
      <select id={id} className={`ornevo-input ${styles.field}`} aria-invalid={error ? true : undefined} {...select}>
        {children}
      </select>
      <FieldError error={error} hint={hint} />
    </div>
  );
}
