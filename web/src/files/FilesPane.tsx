// The Files tab's main area: the list column and the chosen file, or a notice
// when the address cannot list its files.
import { useEffect, useMemo } from 'react';
import { translate } from '../catalog/catalog';
import { useApp } from '../frame/appStore';
import { dragRegion } from '../frame/chrome';
import type { Desk } from '../frame/desk';
import { isCoreError } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { EmptyState, FlashRegion } from '../ui';
import { FileDetail } from './FileDetail';
import { FilesList } from './FilesList';
import { FilesNotice } from './FilesNotice';
import { useDebounced, useFilesList } from './queries';
import { currentAddress, filesStore, useFiles } from './store';
import styles from './FilesPane.module.css';

// The address the view state belongs to; a change clears the choice and the flash.
let viewAccount: string | null | undefined;

export function FilesPane({ desk, accounts }: { desk: Desk; accounts: AccountView[] }) {
  const accountId = useApp((s) => s.accountId);
  const current = currentAddress(accounts, accountId);
  const currentId = current?.id ?? null;
  const { kind, query, selectedId, flash } = useFiles((s) => s);
  const search = useDebounced(query.trim(), 250);
  const list = useFilesList(current, kind, search);
  const rows = useMemo(() => list.data?.pages.flatMap((p) => p.data) ?? [], [list.data]);

  useEffect(() => {
    if (viewAccount !== undefined && viewAccount !== currentId) filesStore.getState().set({ selectedId: null, flash: null });
    viewAccount = currentId;
  }, [currentId]);

  const error = list.error;
  if (!current || current.state !== 'active' || (isCoreError(error) && error.kind === 'Auth'))
    return <FilesNotice icon="key" text={translate('files.signinRequired')} desk={desk} />;
  if (isCoreError(error) && error.code === 'files_unavailable')
    return <FilesNotice icon="paperclip" text={translate('files.unavailable')} desk={desk} />;

  const selected = rows.find((r) => r.id === selectedId) ?? null;
  const state = {
    isError: list.isError,
    error: list.error,
    isSuccess: list.isSuccess,
    hasNextPage: list.hasNextPage,
    isFetchingNextPage: list.isFetchingNextPage,
    isFetchNextPageError: list.isFetchNextPageError,
    fetchNextPage: list.fetchNextPage,
    refetch: list.refetch,
  };
  return (
    <div className={styles.pane} data-testid="files-pane">
      <FilesList desk={desk} rows={rows} list={state} />
      <div className={styles.content}>
        {selected ? (
          <FileDetail key={selected.id} desk={desk} account={current} row={selected} />
        ) : (
          <>
            {desk === 'linux' ? null : <div className={styles.strip} data-ov-drag="" onMouseDown={dragRegion} />}
            {rows.length > 0 ? <EmptyState icon="paperclip" title={translate('files.pick.title')} text={translate('files.pick.body')} /> : null}
          </>
        )}
        <div className={styles.flash}>
          <FlashRegion text={flash} onDismiss={() => filesStore.getState().set({ flash: null })} />
        </div>
      </div>
    </div>
  );
}
