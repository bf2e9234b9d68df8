// A part of the sandbox page the service does not offer yet.
import styles from './NotYetPanel.module.css';

export function NotYetPanel({ title, text }: { title: string; text: string }) {
  return (
    <div className={styles.panel} data-testid="not-yet-panel">
      <h2 className={styles.title}>{title}</h2>
      <p className={styles.text}>{text}</p>
    </div>
  );
}
