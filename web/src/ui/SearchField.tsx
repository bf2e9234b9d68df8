// A search box: the magnifier and a borderless search input inside one frame.
import type { InputHTMLAttributes } from 'react';
import { cx } from './cx';
import { Icon } from './icons';
import styles from './SearchField.module.css';

interface SearchFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label: string;
  inputRef?: React.Ref<HTMLInputElement>;
}

export function SearchField({ label, style, className, inputRef, ...input }: SearchFieldProps) {
  return (
    <label className={cx(className, styles.search)} style={style}>
      <Icon name="search" size={15} className={styles.icon} />
      <input ref={inputRef} type="search" aria-label={label} className={styles.input} {...input} />
    </label>
  );
}
