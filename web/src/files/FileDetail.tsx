// One chosen file: its header actions, facts, safety note and preview.
import { useRef, useState } from 'react';
import { renderEngineText, translate } from '../catalog/catalog';
import { dragRegion } from '../frame/chrome';
import type { Desk } from '../frame/desk';
import type { AccountView } from '../bridge/types';
import type { FileRow } from '../bridge/filesTypes';
import { Button, Icon } from '../ui';
import { useOverflows } from '../ui/useOverflows';
import { formatBytes, formatDayTime } from '../ui/format';
import { isOpenableName } from '../shared/fileKinds';
import { openFileMessage, runFileAction, type FileAction } from './actions';
import { counterpartText } from './display';
import { FileAskDialog } from './FileAskDialog';
import { FileBadge } from './FileBadge';
import { FilePreview } from './FilePreview';
import styles from './FileDetail.module.css';

export function FileDetail({ desk, account, row }: { desk: Desk; account: AccountView; row: FileRow }) {
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState<FileAction | null>(null);
  const area = useRef<HTMLDivElement>(null);
  // A long preview (a PDF's pages, a long text) is a Tab stop while it scrolls, so
  // the arrows and Page Down move it: WebKitGTK gives a scrolling box no Tab stop of its own.
  const scrolls = useOverflows(area);
  const verdict = row.file;
  const flagged = Boolean(verdict?.flagged);
  const sentences = (verdict?.sentences ?? []).map(renderEngineText);
  const run = async (action: FileAction) => {
    setBusy(true);
    try {
      await runFileAction(action, account.id, row);
    } finally {
      setBusy(false);
    }
  };
  const ask = (action: FileAction) => (flagged ? setAsking(action) : void run(action));
  const time = Date.parse(row.occurredAt);
  const openable = isOpenableName(row.filename);

  return (
    <div className={styles.detail} data-testid="file-detail">
      <div className={styles.header} data-ov-drag={desk === 'linux' ? undefined : ''} onMouseDown={desk === 'linux' ? undefined : dragRegion}>
        <FileBadge row={row} size={30} />
        <h2 className={styles.name} title={row.filename}>{row.filename}</h2>
        <Button variant="secondary" icon="mail" onClick={() => void openFileMessage(account.id, row)} data-testid="files-open-message">
          {translate('files.openMessage')}
        </Button>
        {openable ? (
          <Button variant="secondary" icon="link" disabled={busy} onClick={() => ask('open')} data-testid="files-open">{translate('files.openWith')}</Button>
        ) : (
          <Button variant="secondary" icon="search" disabled={busy} onClick={() => ask('reveal')} data-testid="files-reveal">{translate('settings.showInFolder')}</Button>
        )}
        <Button icon="download" disabled={busy} onClick={() => ask('save')} data-testid="files-save">{translate('files.save')}</Button>
      </div>
      <div className={styles.facts}>
        <span><b>{translate(row.direction === 'sent' ? 'files.sent' : 'files.received')}</b>{' '}
          {[counterpartText(row), Number.isFinite(time) ? formatDayTime(time) : ''].filter(Boolean).join(' · ')}</span>
        <span><b>{translate('files.info.size')}</b> {formatBytes(row.sizeBytes)}</span>
        <span className={styles.subject}><b>{translate('files.info.message')}</b> {row.message.subject || '—'}</span>
      </div>
      {flagged ? (
        <div className={styles.safety} data-testid="files-file-safety" data-state="flagged" role="note">
          <Icon name="shield" size={15} />
          <span><strong data-testid="files-file-kind">{verdict?.label ? renderEngineText(verdict.label) : ''}</strong>. {sentences.join(' ')}</span>
        </div>
      ) : verdict?.note ? (
        <div className={styles.safety} data-testid="files-file-safety" data-state="unchecked">{renderEngineText(verdict.note)}</div>
      ) : null}
      <div ref={area} className={styles.preview} data-scroll-root="" data-testid="file-preview-area" role="region"
        aria-label={row.filename} tabIndex={scrolls ? 0 : undefined}>
        <FilePreview account={account} row={row} />
      </div>
      <FileAskDialog action={asking} filename={row.filename} sentences={sentences} onCancel={() => setAsking(null)}
        onGo={() => {
          const action = asking;
          setAsking(null);
          if (action) void run(action);
        }} />
    </div>
  );
}
