// One recipients line (To, Cc or Bcc) of the compose form.
import { useEffect, useState, type ReactNode, type Ref } from 'react';
import { translate } from '../catalog/catalog';
import { cx } from '../ui';
import { splitRecipients } from './text';
import styles from './RecipientRow.module.css';

export function RecipientRow({ label, value, onChange, testId, extra, autoFocus, inputRef, errorId }: {
  label: string; value: string[]; onChange: (list: string[]) => void; testId: string; extra?: ReactNode; autoFocus?: boolean;
  inputRef?: Ref<HTMLInputElement>;
  /** The element holding this field's error, while there is one. */
  errorId?: string;
}) {
  // The field keeps what is typed (a trailing comma included) while the stored list is always the split.
  const [text, setText] = useState(value.join(', '));
  const joined = value.join(', ');
  useEffect(() => {
    if (splitRecipients(text).join(', ') !== joined) setText(joined);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a change of the stored list rewrites the field; a change of `text` (typing) must not
  }, [joined]);
  // The extra control (the Cc / Bcc toggle) sits beside the label, not in it:
  // inside, a click on the row's free space or a key meant for the field could reach it.
  return (
    <div className={styles.row}>
      <label className={styles.field}>
      <span className={styles.rowLabel}>{label}</span>
      <input ref={inputRef} className={cx(styles.bare, styles.extra)} aria-label={label} data-testid={testId} value={text}
        aria-invalid={errorId ? true : undefined} aria-errormessage={errorId} autoFocus={autoFocus} placeholder={translate('signin.addressPlaceholder')}
        onChange={(e) => {
          setText(e.target.value);
          onChange(splitRecipients(e.target.value));
        }} />
      </label>
      {extra}
    </div>
  );
}
