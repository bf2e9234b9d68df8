// A square button that shows only an icon; its title is its accessible name.
import type { CSSProperties } from 'react';
import { cx } from './cx';
import styles from './IconButton.module.css';
import { Icon } from './icons';

export interface IconButtonProps {
  icon: string;
  title: string;
  onClick?: (e: React.MouseEvent<HTMLButtonElement>) => void;
  bordered?: boolean;
  color?: string;
  size?: number;
  box?: number;
  disabled?: boolean;
  style?: CSSProperties;
  testId?: string;
}

export function IconButton({ icon, title, onClick, bordered = false, color, size = 16, box = 32, disabled, style, testId }: IconButtonProps) {
  return (
    <button type="button" className={cx('ornevo-icon-btn', styles.button, bordered && styles.bordered)} title={title} aria-label={title} onClick={onClick}
      disabled={disabled} data-testid={testId} style={{ width: box, height: box, color, ...style }}>
      <Icon name={icon} size={size} />
    </button>
  );
}
