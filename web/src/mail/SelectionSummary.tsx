// What the reading pane shows while rows are checked: their count and actions on them.
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import { folderName } from './folders';
import { Button } from '../ui';
import { splitForFlags, type DisplayRow } from './grouping';
import styles from './SelectionSummary.module.css';

export function SelectionSummary({ rows }: { rows: DisplayRow[] }) {
  const checked = useApp((s) => s.checked);
  const folder = useApp((s) => s.folder);
  const client = useQueryClient();
  const found = rows.filter((r) => checked.includes(r.id));
  const anyUnread = found.some((r) => r.unread);
  const apply = async (change: { folder?: string; unread?: boolean }) => {
    const { whole, exact } = found.length ? splitForFlags(found) : { whole: [], exact: checked };
    const count = whole.length + exact.length;
    try {
      if (whole.length) await engineApi.setFlags(whole, { ...change, conversation: true });
      if (exact.length) await engineApi.setFlags(exact, change);
      const flash = change.folder ? translate('selection.moved', { count, folder: folderName(change.folder) }) : translate('selection.markedRead', { count });
      appStore.getState().set({ checked: [], selectedId: null, flash });
      void client.invalidateQueries({ queryKey: ['list'] });
    } catch (e) {
      appStore.getState().setFlash(`!${errorText(e)}`);
    }
  };
  return (
    <div className={styles.selectionSummary} data-testid="selection-summary">
      <div className={`font-display ${styles.count}`}>{translate('selection.count', { count: checked.length })}</div>
      <div className={styles.hint}>{translate('selection.hint')}</div>
      <div className={styles.row}>
        {folder !== 'archive' ? <Button variant="secondary" icon="archive" onClick={() => void apply({ folder: 'archive' })}>{translate('action.archive')}</Button> : null}
        {folder !== 'trash' ? <Button variant="secondary" icon="trash2" onClick={() => void apply({ folder: 'trash' })}>{translate('action.moveToTrash')}</Button> : null}
        {anyUnread ? <Button variant="secondary" icon="mailopen" onClick={() => void apply({ unread: false })}>{translate('action.markRead')}</Button> : null}
        <Button variant="secondary" onClick={() => appStore.getState().set({ checked: [] })}>{translate('action.clear')}</Button>
      </div>
    </div>
  );
}
