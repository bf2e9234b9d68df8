// One attachment of a message: its name, size and safety, with open, save and reveal.
import { useState } from 'react';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import { Icon } from '../ui';
import { formatBytes } from '../ui/format';
import { attachmentFlagged, attachmentReasons, describePdfCheck, type Attachment } from './safety';
import { renderEngineText } from '../catalog/catalog';
import styles from './AttachmentChip.module.css';

export function AttachmentChip({ messageId, attachment }: { messageId: string; attachment: Attachment }) {
  const [open, setOpen] = useState(false);
  const flagged = attachmentFlagged(attachment);
  const run = async (choice: 'open' | 'download' | 'reveal') => {
    setOpen(false);
    if (flagged && !(await confirmDialog(attachmentReasons(attachment).join('\n'), translate(choice === 'download' ? 'safety.ask.file.download' : 'safety.ask.file.open')))) return;
    try {
      if (choice === 'open') await engineApi.openAttachment(messageId, attachment.id);
      else if (choice === 'reveal') await engineApi.revealAttachment(messageId, attachment.id);
      else if (await engineApi.saveAttachment(messageId, attachment.id)) appStore.getState().setFlash(translate('flash.saved', { name: attachment.filename }));
    } catch (e) {
      appStore.getState().setFlash(`!${translate('attachment.openFailed', { name: attachment.filename, reason: errorText(e) })}`);
    }
  };
  const verdict = attachment.file;
  const fileLine = verdict?.flagged ? (
    <><strong data-testid="attachment-file-kind">{verdict.label ? renderEngineText(verdict.label) : ''}</strong>. {(verdict.sentences ?? []).map(renderEngineText).join(' ')}</>
  ) : verdict?.note ? renderEngineText(verdict.note) : null;
  const pdfLine = describePdfCheck(attachment.safety);
  return (
    <div className={styles.box}>
      <button type="button" className={`ornevo-attachment ${styles.attachmentChip}`} data-testid="attachment-chip" data-safety={attachment.safety?.state}
        data-file-safety={verdict?.flagged ? 'flagged' : verdict?.note ? 'unchecked' : undefined} aria-haspopup="menu" aria-expanded={open}
        title={translate('attachment.ask', { name: attachment.filename })} onClick={() => setOpen((o) => !o)}
        data-flagged={flagged ? '' : undefined}>
        <Icon name={flagged ? 'shield' : 'paperclip'} size={14} />
        <span className={styles.filename}>{attachment.filename}</span>
        <span className={styles.faint}>{formatBytes(attachment.sizeBytes)}</span>
        <Icon name="chevD" size={12} />
      </button>
      {open ? (
        <div className={styles.overlay} role="menu" aria-label={translate('attachment.menu', { name: attachment.filename })}>
          <button type="button" role="menuitem" data-choice="open" className={`ornevo-menu-item ${styles.menuItem}`} onClick={() => void run('open')}>{translate('action.open')}</button>
          <button type="button" role="menuitem" data-choice="download" className={`ornevo-menu-item ${styles.menuItem}`} onClick={() => void run('download')}>{translate('action.download')}</button>
        </div>
      ) : null}
      {fileLine ? <div className={styles.attachmentFileSafety} data-testid="attachment-file-safety" data-state={verdict?.flagged ? 'flagged' : 'unchecked'}>{fileLine}</div> : null}
      {pdfLine ? <div className={styles.attachmentFileSafety} data-testid="attachment-safety">{pdfLine}</div> : null}
    </div>
  );
}
