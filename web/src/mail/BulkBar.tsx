// The bar above the list: the select-all tick and, with rows ticked, the bulk actions.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import { folderName } from './folders';
import { Icon, cx } from '../ui';
import { groupIdsOf, splitForFlags, type DisplayRow } from './grouping';
import styles from './BulkBar.module.css';

const fromServer = (r: DisplayRow) => r.source === 'server';

export function BulkBar({ rows, folder }: { rows: DisplayRow[]; folder: string }) {
  const checked = useApp((s) => s.checked);
  const selectedId = useApp((s) => s.selectedId);
  const [running, setRunning] = useState(false);
  const client = useQueryClient();
  // The server rows are listed only while some are ticked: a list of tens of
  // thousands of rows is not walked again for every page that arrives.
  const ticking = checked.length > 0;
  const server = useMemo(() => (ticking ? rows.filter(fromServer) : []), [rows, ticking]);
  const anyServer = useMemo(() => ticking || rows.some(fromServer), [rows, ticking]);
  const all = server.length > 0 && server.every((r) => checked.includes(r.id));
  const some = checked.length > 0 && !all;
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = some;
  }, [some]);

  const run = async (kind: 'trash' | 'delete' | 'archive' | 'inbox' | 'read' | 'unread') => {
    const targets = rows.filter((r) => fromServer(r) && checked.includes(r.id));
    if (targets.length === 0 || running) return;
    if (kind === 'delete') {
      const message = targets.length === 1 ? translate('confirm.deleteForever') : translate('confirm.deleteSelected', { count: targets.length });
      if (!(await confirmDialog(message, translate('action.deleteForever')))) return;
    }
    setRunning(true);
    const failed = new Map<string, string>();
    if (kind === 'delete') {
      for (const r of targets) {
        try {
          if (folder === 'drafts') for (const id of groupIdsOf(r)) await engineApi.deleteDraft(id);
          else if (r.groupByDay) for (const id of groupIdsOf(r)) await engineApi.deleteForever(id);
          else await engineApi.deleteForever(r.id, true);
        } catch (e) {
          failed.set(r.id, errorText(e));
        }
      }
    } else {
      const target = kind === 'trash' ? 'trash' : kind === 'archive' ? 'archive' : kind === 'inbox' ? 'inbox' : null;
      const change = target ? { folder: target } : { unread: kind === 'unread' };
      const { whole, exact } = splitForFlags(targets);
      try {
        if (whole.length) await engineApi.setFlags(whole, { ...change, conversation: true });
        if (exact.length) await engineApi.setFlags(exact, change);
      } catch (e) {
        for (const r of targets) failed.set(r.id, errorText(e));
      }
    }
    const n = targets.length - failed.size;
    const outcome =
      kind === 'delete' ? translate('selection.deleted', { count: n })
      : kind === 'read' ? translate('selection.markedRead', { count: n })
      : kind === 'unread' ? translate('selection.markedUnread', { count: n })
      : translate('selection.moved', { count: n, folder: folderName(kind === 'trash' ? 'trash' : kind === 'archive' ? 'archive' : 'inbox') });
    const reason = [...failed.values()][0];
    const text = failed.size ? `!${n > 0 ? `${outcome} ` : ''}${translate('selection.partial', { count: failed.size, reason })}` : outcome;
    const moved = kind !== 'read' && kind !== 'unread';
    const openGone = moved && targets.some((r) => !failed.has(r.id) && selectedId && groupIdsOf(r).includes(selectedId));
    appStore.getState().set({ checked: [...failed.keys()], flash: text, ...(openGone ? { selectedId: null } : {}) });
    setRunning(false);
    void client.invalidateQueries({ queryKey: ['list'] });
    void client.invalidateQueries({ queryKey: ['search'] });
  };

  const button = (label: string, kind: Parameters<typeof run>[0], danger = false) => (
    <button type="button" disabled={running} onClick={() => void run(kind)} className={cx(`ornevo-btn-secondary ${styles.bulkButton}`, styles.bulkButtonTone, danger && styles.bulkButtonDanger)}>
      {label}
    </button>
  );
  return (
    <div className={cx(styles.bulkBar, checked.length > 0 && styles.bulkBarTicked)} data-testid="bulk-bar">
      <input ref={box} type="checkbox" className={styles.selectAll} data-testid="select-all" disabled={!anyServer} checked={all}
        aria-label={translate(all ? 'selection.unselectAll' : 'selection.selectAll')}
        onChange={() => appStore.getState().set(all ? { checked: [] } : { checked: rows.filter(fromServer).map((r) => r.id), mode: 'read' })} />
      {checked.length === 0 ? (
        <span className={styles.prompt}>{translate('selection.prompt')}</span>
      ) : (
        <>
          <span className={styles.bulkCount} data-testid="bulk-count">{translate('selection.count', { count: checked.length })}</span>
          <div className={styles.bulkActions} role="toolbar" aria-label={translate('selection.toolbar')}>
            {folder !== 'trash' ? button(translate('action.moveToTrash'), 'trash') : null}
            {folder === 'trash' || folder === 'drafts' ? button(translate('action.deleteForever'), 'delete', true) : null}
            {!['archive', 'drafts', 'trash'].includes(folder) ? button(translate('action.archive'), 'archive') : null}
            {['archive', 'trash', 'spam'].includes(folder) ? button(translate('selection.moveToInbox'), 'inbox') : null}
            {button(translate('action.markRead'), 'read')}
            {button(translate('action.markUnread'), 'unread')}
          </div>
          <button type="button" className={`ornevo-icon-btn ${styles.clearSelection}`} aria-label={translate('selection.clear')} title={translate('selection.clear')}
            onClick={() => appStore.getState().set({ checked: [] })}>
            <Icon name="close" size={14} />
          </button>
        </>
      )}
    </div>
  );
}
