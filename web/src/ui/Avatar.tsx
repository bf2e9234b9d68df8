// A round badge with a name's initials on its colour.
import styles from './Avatar.module.css';
import { initials } from './format';

export function Avatar({ name, color, size = 36 }: { name: string; color?: string | null; size?: number }) {
  return (
    <span aria-hidden="true" className={styles.avatar}
      style={{ width: size, height: size, background: color || 'var(--c-fg-3)', fontSize: Math.round(size * 0.36) }}>
      {initials(name)}
    </span>
  );
}
