// A notice in place of the whole Files pane.
import { dragRegion } from '../frame/chrome';
import type { Desk } from '../frame/desk';
import { Icon } from '../ui';
import styles from './FilesNotice.module.css';

export function FilesNotice({ icon, text, desk }: { icon: string; text: string; desk: Desk }) {
  return (
    <div className={styles.notice} data-testid="files-notice">
      {desk === 'linux' ? null : <div className={styles.strip} data-ov-drag="" onMouseDown={dragRegion} />}
      <span className={styles.icon}><Icon name={icon} size={22} /></span>
      <div className={styles.text}>{text}</div>
    </div>
  );
}
