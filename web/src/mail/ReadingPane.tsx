// The right pane of the Mail tab: the flash with its Undo, then the open
// message, the selection summary, or nothing chosen.
import { memo } from 'react';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import { EmptyState, FlashRegion } from '../ui';
import type { ListActions } from '../frame/events';
import type { DisplayRow } from './grouping';
import { Thread } from './Thread';
import { SelectionSummary } from './SelectionSummary';
import { ComposeForm } from '../compose';
import styles from './ReadingPane.module.css';
import { EmptyTrashButton } from './EmptyTrashButton';

export async function undoSend(outboxId: string) {
  const store = appStore.getState();
  const items = await engineApi.outbox().catch(() => []);
  const item = items.find((i) => i.id === outboxId);
  const cancelled = await engineApi.cancelSend(outboxId).catch(() => false);
  if (cancelled) store.set({ undo: null, flash: null, mode: 'compose', draftId: item?.draftId ?? null });
  else store.set({ undo: null, flash: `!${translate('flash.alreadySent')}` });
}

/**
 * `total`: how many rows the folder holds, loaded or not (the position's count);
 * `shownId`: the message shown, which trails the selection while its answer is on the way.
 * Memoised: a click that only moves the selection leaves the pane as it is until its answer is in.
 */
export const ReadingPane = memo(function ReadingPane({ desk, rows, total, actions, shownId: selectedId }: { desk: Desk; rows: DisplayRow[]; total?: number; actions: ListActions; shownId: string | null }) {
  const flash = useApp((s) => s.flash);
  const undo = useApp((s) => s.undo);
  const mode = useApp((s) => s.mode);
  const draftId = useApp((s) => s.draftId);
  const folder = useApp((s) => s.folder);
  const checked = useApp((s) => s.checked);
  const showSummary = checked.length > 0 && mode !== 'compose';
  return (
    <div className={styles.readingPane} data-testid="reading-pane">
      {folder === 'trash' && mode !== 'compose' ? (
        <div className={styles.row}>
          <EmptyTrashButton rows={rows} />
        </div>
      ) : null}
      <FlashRegion text={flash} onDismiss={() => appStore.getState().set({ flash: null, undo: null })}
        action={undo ? { label: translate('action.undo'), run: () => void undoSend(undo) } : undefined} />
      {showSummary ? (
        <SelectionSummary rows={rows} />
      ) : mode === 'compose' && draftId ? (
        <>
          <div className={styles.draft} data-ov-drag="">
            {selectedId?.startsWith('draft:') ? translate('compose.draft') : translate('compose.newMessage')}
          </div>
          <ComposeForm key={draftId} draftId={draftId} desk={desk} />
        </>
      ) : mode !== 'compose' && selectedId && !selectedId.startsWith('draft:') ? (
        <Thread key={selectedId} id={selectedId} desk={desk} rows={rows} total={total} actions={actions} />
      ) : (
        <div className={styles.row2}>
          <EmptyState icon="mail" title={translate('empty.noSelection')} />
        </div>
      )}
    </div>
  );
});
