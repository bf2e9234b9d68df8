// The inline button, primary (accent fill) or secondary (bordered).
import type { ButtonHTMLAttributes, ReactNode } from 'react';
import styles from './Button.module.css';
import { cx } from './cx';
import { Icon } from './icons';
import { useDisabledReason } from './useDisabledReason';

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children'> {
  variant?: 'primary' | 'secondary';
  icon?: string;
  children?: ReactNode;
  disabledReason?: string | null;
  ref?: React.Ref<HTMLButtonElement>;
}

export function Button({ ref, className, variant = 'primary', icon, children, style, disabled, disabledReason, onClick, title, ...rest }: ButtonProps) {
  const reasoned = useDisabledReason(disabled ? disabledReason : null);
  const primary = variant === 'primary';
  return (
    <button
      ref={ref}
      type="button"
      {...rest}
      className={cx(primary ? 'ornevo-btn-primary' : 'ornevo-btn-secondary', className, styles.button, primary ? styles.primary : styles.secondary)}
      data-disabled={disabled ? '' : undefined}
      style={style}
      disabled={disabled && !reasoned}
      {...(reasoned?.attributes ?? {})}
      title={reasoned ? reasoned.attributes.title : title}
      onClick={reasoned ? undefined : onClick}
    >
      {icon ? <Icon name={icon} size={15} /> : null}
      {children}
      {reasoned?.description}
    </button>
  );
}
