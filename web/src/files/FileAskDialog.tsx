// The question before a flagged file leaves the app.
import { useRef } from 'react';
import { translate } from '../catalog/catalog';
import { Button, Dialog } from '../ui';
import type { FileAction } from './actions';
import styles from './FileAskDialog.module.css';

const titles: Record<FileAction, string> = { save: 'safety.ask.file.save', reveal: 'safety.ask.file.reveal', open: 'safety.ask.file.open' };
const goes: Record<FileAction, string> = { save: 'safety.ask.saveAnyway', reveal: 'settings.showInFolder', open: 'safety.ask.openAnyway' };

export function FileAskDialog({ action, filename, sentences, onCancel, onGo }: {
  action: FileAction | null; filename: string; sentences: string[]; onCancel: () => void; onGo: () => void;
}) {
  const cancel = useRef<HTMLButtonElement>(null);
  return (
    <Dialog open={action !== null} onClose={onCancel} title={action ? translate(titles[action]) : ''} width={440} testId="files-ask" initialFocus={cancel}>
      <div className={styles.name}>{filename}</div>
      <ul className={styles.reasons}>{sentences.map((s, i) => <li key={i}>{s}</li>)}</ul>
      <p className={styles.note}>{translate('safety.ask.fileNote')}</p>
      <div className={styles.buttons}>
        <Button ref={cancel} variant="secondary" onClick={onCancel}>{translate('action.cancel')}</Button>
        <Button data-testid="files-ask-go" onClick={onGo}>{action ? translate(goes[action]) : ''}</Button>
      </div>
    </Dialog>
  );
}
