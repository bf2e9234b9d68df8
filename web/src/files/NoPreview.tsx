// Why there is no preview, in place of one.
import { Icon } from '../ui';
import styles from './NoPreview.module.css';

export function NoPreview({ text }: { text: string }) {
  return (
    <div className={styles.none} data-testid="file-no-preview">
      <span className={styles.icon}><Icon name="download" size={20} /></span>
      <div className={styles.text}>{text}</div>
    </div>
  );
}
