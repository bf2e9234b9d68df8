// "Attach from Files": pick files the draft's address already sent or
// received; compose attaches them without uploading them again.
import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { translate } from '../catalog/catalog';
import { errorText } from '../bridge/errors';
import type { FileRow } from '../bridge/filesTypes';
import { Button, Dialog } from '../ui';
import { fileKinds, kindText, selectionSummary } from './display';
import { FileListBox } from './FileListBox';
import { FileSearch } from './FileSearch';
import { useDebounced, useFilesList } from './queries';
import styles from './FilesPicker.module.css';

export interface FilesPickerProps {
  accountId: string;
  open: boolean;
  onClose: () => void;
  onAttach: (rows: FileRow[]) => Promise<void>;
  attachedFileIds: ReadonlySet<string>;
}

export function FilesPicker({ accountId, open, onClose, onAttach, attachedFileIds }: FilesPickerProps) {
  const [kind, setKind] = useState('all');
  const [query, setQuery] = useState('');
  const [picked, setPicked] = useState<FileRow[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const search = useDebounced(query.trim(), 250);
  const account = useMemo(() => ({ id: accountId, state: 'active' }), [accountId]);
  const list = useFilesList(account, kind, search, open);
  const rows = useMemo(() => list.data?.pages.flatMap((p) => p.data) ?? [], [list.data]);

  useEffect(() => {
    if (!open) return;
    setKind('all');
    setQuery('');
    setPicked([]);
    setBusy(false);
    setError(null);
  }, [open]);

  const press = (row: FileRow) => {
    if (attachedFileIds.has(row.id)) {
      setError(translate('files.attach.already', { name: row.filename }));
      return;
    }
    setError(null);
    setPicked((now) => (now.some((r) => r.id === row.id) ? now.filter((r) => r.id !== row.id) : [...now, row]));
  };

  const confirm = async () => {
    if (picked.length === 0 || busy) return;
    setBusy(true);
    setError(null);
    try {
      await onAttach(picked);
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void confirm();
    }
  };
  const lastPicked = picked.length > 0 ? picked[picked.length - 1].id : null;
  const state = {
    isError: list.isError, error: list.error, isSuccess: list.isSuccess, hasNextPage: list.hasNextPage,
    isFetchingNextPage: list.isFetchingNextPage, isFetchNextPageError: list.isFetchNextPageError,
    fetchNextPage: list.fetchNextPage, refetch: list.refetch,
  };

  return (
    <Dialog open={open} onClose={onClose} title={translate('files.attach.action')} width={460} testId="file-picker"
      bodyStyle={{ height: 'min(62vh, 560px)', display: 'flex', flexDirection: 'column', padding: 0 }}>
      <div className={styles.picker} onKeyDown={onKeyDown}>
        <p className={styles.subtitle}>{translate('files.attach.subtitle')}</p>
        <div className={styles.filters}>
          <FileSearch value={query} onChange={setQuery} />
          <select aria-label={translate('files.show')} className={styles.kind} value={kind} onChange={(e) => setKind(e.target.value)}
            data-testid="file-picker-kind">
            {fileKinds.map((k) => <option key={k} value={k}>{kindText(k)}</option>)}
          </select>
        </div>
        <FileListBox rows={rows} list={state} filtered={kind !== 'all' || search !== ''} multi attachedIds={attachedFileIds}
          isSelected={(r) => picked.some((p) => p.id === r.id)} onPress={press}
          tabStopId={lastPicked && rows.some((r) => r.id === lastPicked) ? lastPicked : rows[0]?.id} />
        {error ? <div role="alert" className={styles.error} data-testid="file-picker-error">{error}</div> : null}
        <div className={styles.footer}>
          <span role="status" className={styles.summary} data-testid="file-picker-summary">{selectionSummary(picked)}</span>
          <Button variant="secondary" onClick={onClose}>{translate('action.cancel')}</Button>
          <Button icon="paperclip" disabled={picked.length === 0 || busy} onClick={() => void confirm()} data-testid="file-picker-attach">
            {translate(busy ? 'files.attach.attaching' : 'files.attach.confirm')}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
