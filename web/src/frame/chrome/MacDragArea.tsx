// The bare drag area at the top of a macOS screen without panes.
import { dragRegion } from './dragRegion';
import styles from './MacDragArea.module.css';

export function MacDragArea() {
  return <div data-ov-drag="" onMouseDown={dragRegion} className={styles.area} />;
}
