// A file's mark: its extension's first letters on its kind's colour.
import type { FileRow } from '../bridge/filesTypes';
import { badgeText, kindColor } from './display';
import styles from './FileBadge.module.css';

export function FileBadge({ row, size = 36 }: { row: Pick<FileRow, 'filename' | 'kind'>; size?: number }) {
  return (
    <span aria-hidden="true" className={styles.badge}
      style={{ width: size, height: size, background: kindColor(row.kind), fontSize: Math.max(8, Math.round(size * 0.27)) }}>
      {badgeText(row.filename)}
    </span>
  );
}
