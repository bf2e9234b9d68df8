// One recipients line (To, Cc or Bcc) of the compose form.
import { useEffect, useState, type ReactNode } from 'react';
import { translate } from '../catalog/catalog';
import { cx } from '../ui';
import { splitRecipients } from './text';
import styles from './RecipientRow.module.css';

export function RecipientRow({ label, value, onChange, testId, extra, autoFocus }: {
  label: string; value: string[]; onChange: (list: string[]) => void; testId: string; extra?: ReactNode; autoFocus?: boolean;
}) {
  // The field keeps what is typed (a trailing comma included) while the stored list is always the split.
  const [text, setText] = useState(value.join(', '));
  const joined = value.join(', ');
  useEffect(() => {
    if (splitRecipients(text).join(', ') !== joined) setText(joined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [joined]);
  return (
    <label className={styles.row}>
      <span className={styles.rowLabel}>{label}</span>
      <input className={cx(styles.bare, styles.extra)} aria-label={label} data-testid={testId} value={text} autoFocus={autoFocus} placeholder={translate('signin.addressPlaceholder')}
        onChange={(e) => {
          setText(e.target.value);
          onChange(splitRecipients(e.target.value));
        }} />
      {extra}
    </label>
  );
}
