// A label's name on a faint wash of its colour.
import styles from './Tag.module.css';

export function Tag({ name, color }: { name: string; color?: string | null }) {
  return (
    <span className={styles.tag} style={color ? { background: `${color}18`, color } : undefined}>
      {name}
    </span>
  );
}
