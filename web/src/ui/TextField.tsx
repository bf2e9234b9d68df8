// A labelled text input with its error or hint below.
import type { InputHTMLAttributes, ReactNode } from 'react';
import { cx } from './cx';
import { FieldError } from './FieldError';
import { FieldLabel } from './FieldLabel';
import styles from './inputs.module.css';

interface TextFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  id: string;
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  mono?: boolean;
  inputRef?: React.Ref<HTMLInputElement>;
}

export function TextField({ id, label, hint, error, mono, className, style, inputRef, ...input }: TextFieldProps) {
  return (
    <div className={className} style={style}>
      <FieldLabel htmlFor={id}>{label}</FieldLabel>
      <input ref={inputRef} id={id} className={cx('ornevo-input', styles.field, mono && styles.mono)} aria-invalid={error ? true : undefined} {...input} />
      <FieldError error={error} hint={hint} />
    </div>
  );
}
