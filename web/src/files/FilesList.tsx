// The Files tab's list column: title and count, the search, and the rows.
import { translate } from '../catalog/catalog';
import { dragRegion } from '../frame/chrome';
import type { Desk } from '../frame/desk';
import type { FileRow } from '../bridge/filesTypes';
import { countText, kindText } from './display';
import { FileListBox, type FileListState } from './FileListBox';
import { FileSearch } from './FileSearch';
import { filesStore, useFiles } from './store';
import styles from './FilesList.module.css';

export function FilesList({ desk, rows, list }: { desk: Desk; rows: FileRow[]; list: FileListState }) {
  const { kind, query, selectedId } = useFiles((s) => s);
  const filtered = kind !== 'all' || query.trim() !== '';
  return (
    <div className={styles.column} data-testid="files-list">
      <div className={styles.header} data-desk={desk} data-ov-drag={desk === 'linux' ? undefined : ''} onMouseDown={desk === 'linux' ? undefined : dragRegion}>
        <h2 className={styles.title}>{kind === 'all' ? translate('files.title') : kindText(kind)}</h2>
        {list.isSuccess ? <span className={styles.count} data-testid="files-count">{countText(rows.length, list.hasNextPage)}</span> : null}
      </div>
      <div className={styles.search}>
        <FileSearch value={query} onChange={(text) => filesStore.getState().set({ query: text, selectedId: null })} />
      </div>
      <FileListBox rows={rows} list={list} filtered={filtered} isSelected={(r) => r.id === selectedId}
        onPress={(r) => filesStore.getState().set({ selectedId: r.id, flash: null })} />
    </div>
  );
}
