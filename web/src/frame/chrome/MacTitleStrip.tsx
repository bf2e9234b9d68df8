// The empty strip above the panes on macOS, where the traffic lights sit.
import { dragRegion } from './dragRegion';
import styles from './MacTitleStrip.module.css';

export function MacTitleStrip() {
  return <div data-testid="mac-title-strip" data-ov-drag="" onMouseDown={dragRegion} className={styles.strip} />;
}
