// The question before a flagged attachment is opened, saved, shown or shared.
import { useRef } from 'react';
import { translate } from '../catalog/catalog';
import { Button, Dialog } from '../ui';
import { askGoLabel, askTitle, type AttachmentChoice } from './attachmentMenu';
import type { Attachment } from './safety';
import styles from './AttachmentAskDialog.module.css';

export function AttachmentAskDialog({ choice, attachment, reasons, onCancel, onGo }: {
  choice: AttachmentChoice | null; attachment: Attachment; reasons: string[]; onCancel: () => void; onGo: () => void;
}) {
  const cancel = useRef<HTMLButtonElement>(null);
  const fileFlagged = Boolean(attachment.file?.flagged);
  return (
    <Dialog open={choice !== null} onClose={onCancel} title={choice ? askTitle(choice, fileFlagged) : ''} width={440} initialFocus={cancel}>
      <div data-testid="attachment-ask">
        <div className={styles.name}>{attachment.filename}</div>
        <ul className={styles.reasons}>{reasons.map((r, i) => <li key={i}>{r}</li>)}</ul>
        {fileFlagged ? <p className={styles.note} data-testid="attachment-ask-file-note">{translate('safety.ask.fileNote')}</p> : null}
        {attachment.safety?.flagged ? <p className={styles.note}>{translate('safety.ask.note')}</p> : null}
        <div className={styles.buttons}>
          <Button ref={cancel} variant="secondary" onClick={onCancel}>{translate('action.cancel')}</Button>
          <Button data-testid="attachment-ask-go" onClick={onGo}>{choice ? askGoLabel(choice) : ''}</Button>
        </div>
      </div>
    </Dialog>
  );
}
