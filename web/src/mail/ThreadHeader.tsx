// The thread's action strip: archive, spam, delete, unread, star and snooze.
import type { ReactNode } from 'react';
import type { ListActions } from '../frame/events';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import { Icon, IconButton } from '../ui';
import { dragRegion } from '../frame/chrome';
import { DateTimeMenu } from '../ui/DateTimeMenu';
import { snoozeChoices } from '../ui/times';
import { indexOfSelected, type DisplayRow } from './grouping';
import { openRow } from './listSource';
import styles from './ThreadHeader.module.css';

export type ActionsWithSnooze = ListActions & { snooze?: (until: number | null) => Promise<void> };

/** `tools`: false draws the bar without its buttons (an opening thread's first frame, see `Thread`). */
export function ThreadHeader({ row, rows, total, actions, tools = true, children }: { row: DisplayRow; rows: DisplayRow[]; total?: number; actions: ActionsWithSnooze; tools?: boolean; children?: ReactNode }) {
  const folder = row.folder;
  const index = indexOfSelected(rows, appStore.getState().selectedId);
  const removeForever = async () => {
    if (!(await confirmDialog(translate('confirm.deleteForever'), translate('action.deleteForever')))) return;
    try {
      await engineApi.deleteForever(row.id);
      openRow(rows[index + 1] ?? rows[index - 1]);
    } catch (e) {
      appStore.getState().setFlash(`!${errorText(e)}`);
    }
  };
  return (
    <div data-ov-drag="" onMouseDown={dragRegion} className={`ov-tools ${styles.row}`}>
      {tools ? (
        <>
          {folder !== 'archive' ? <IconButton icon="archive" title={translate('action.archive')} bordered onClick={() => actions.move?.('archive')} testId="thread-archive" /> : null}
          {folder !== 'trash' ? <IconButton icon="trash2" title={translate('action.moveToTrash')} bordered onClick={() => actions.move?.('trash')} /> : null}
          {!row.outgoing ? <IconButton icon="mailopen" title={translate('action.markUnread')} bordered onClick={() => actions.markUnread?.()} /> : null}
          <IconButton icon="star" title={translate(row.starred ? 'action.unstar' : 'action.star')} bordered color={row.starred ? 'var(--c-warning)' : undefined} onClick={() => actions.toggleStar?.()} />
          {!row.outgoing && row.snoozedUntil ? <IconButton icon="clock" title={translate('snooze.unsnooze')} bordered onClick={() => void actions.snooze?.(null)} /> : null}
          {!row.outgoing && !row.snoozedUntil ? (
            <DateTimeMenu label={translate('snooze.action')} confirmLabel={translate('snooze.action')} choices={snoozeChoices()} side="left"
              onPick={(at) => void actions.snooze?.(at)}
              trigger={(toggle, open) => (
                <button type="button" className={`ornevo-icon-btn ${styles.snooze}`} data-testid="snooze" aria-label={translate('snooze.action')} title={open ? undefined : translate('snooze.action')}
                  aria-haspopup="menu" aria-expanded={open} onClick={toggle}>
                  <Icon name="clock" size={16} />
                </button>
              )} />
          ) : null}
        </>
      ) : null}
      <span className={styles.grow} />
      {index >= 0 ? <span className={styles.panePosition} data-testid="pane-position">{translate('pane.position', { index: index + 1, count: Math.max(rows.length, total ?? 0) })}</span> : null}
      {tools && folder === 'trash' ? <IconButton icon="trash" title={translate('action.deleteForever')} bordered color="var(--c-error)" onClick={() => void removeForever()} /> : null}
      {children}
    </div>
  );
}
