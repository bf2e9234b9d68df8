// One file in the list: badge, name, who and how big, and when.
import type { KeyboardEvent } from 'react';
import { translate } from '../catalog/catalog';
import type { FileRow } from '../bridge/filesTypes';
import { formatBytes, formatListTime } from '../ui/format';
import { Icon } from '../ui';
import { FileBadge } from './FileBadge';
import { counterpartText } from './display';
import styles from './FileListRow.module.css';

export interface FileListRowProps {
  row: FileRow;
  index: number;
  selected: boolean;
  onPress: () => void;
  /** The picker's extras: tick box, roving tab stop, already attached. */
  multi?: boolean;
  attached?: boolean;
  tabStop?: boolean;
  onKeyDown?: (e: KeyboardEvent<HTMLButtonElement>) => void;
}

export function FileListRow({ row, index, selected, onPress, multi, attached, tabStop, onKeyDown }: FileListRowProps) {
  const time = Date.parse(row.occurredAt);
  return (
    <button type="button" role="option" data-testid="file-row" data-name={row.filename} data-index={index} aria-selected={selected} className={styles.row}
      aria-disabled={attached || undefined} data-attached={attached ? '' : undefined} data-multi={multi ? '' : undefined}
      tabIndex={multi ? (tabStop ? 0 : -1) : undefined} onClick={onPress} onKeyDown={onKeyDown}>
      {multi ? <span className={styles.tick} data-on={selected ? '' : undefined}>{selected ? <Icon name="check" size={12} /> : null}</span> : null}
      <FileBadge row={row} />
      <span className={styles.main}>
        <span className={styles.name}>
          {row.filename}
          {attached ? <span className={styles.hidden}>, {translate('files.attach.alreadyLabel')}</span> : null}
        </span>
        <span className={styles.meta}>{counterpartText(row)} · {formatBytes(row.sizeBytes)}</span>
      </span>
      <span className={styles.time}>{Number.isFinite(time) ? formatListTime(time) : ''}</span>
    </button>
  );
}
