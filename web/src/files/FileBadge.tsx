// A file's mark: its extension's first letters on its kind's colour, white where white reads on it and
// black on the colours too light for white.
import type { FileRow } from '../bridge/filesTypes';
import { badgeText, kindColor } from './display';
import { textOnColour } from '../shared/textOnColour';
import styles from './FileBadge.module.css';

export function FileBadge({ row, size = 36 }: { row: Pick<FileRow, 'filename' | 'kind'>; size?: number }) {
  const colour = kindColor(row.kind);
  return (
    <span aria-hidden="true" className={styles.badge}
      style={{ width: size, height: size, background: colour, color: textOnColour(colour), fontSize: Math.max(8, Math.round(size * 0.27)) }}>
      {badgeText(row.filename)}
    </span>
  );
}
