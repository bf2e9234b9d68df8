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

const menuItem = { display: 'block', width: '100%', textAlign: 'left', border: 'none', background: 'transparent', padding: '7px 10px', borderRadius: 6, fontSize: 13, cursor: 'pointer' } as const;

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
    <div style={{ position: 'relative' }}>
      <button type="button" className="ornevo-attachment" data-testid="attachment-chip" data-safety={attachment.safety?.state}
        data-file-safety={verdict?.flagged ? 'flagged' : verdict?.note ? 'unchecked' : undefined} aria-haspopup="menu" aria-expanded={open}
        title={translate('attachment.ask', { name: attachment.filename })} onClick={() => setOpen((o) => !o)}
        style={{ display: 'inline-flex', alignItems: 'center', gap: 8, border: `1px solid var(${flagged ? '--c-warning' : '--c-border'})`, borderRadius: 9, padding: '6px 10px',
          background: 'var(--c-panel)', cursor: 'pointer', fontSize: 12.5 }}>
        <Icon name={flagged ? 'shield' : 'paperclip'} size={14} />
        <span style={{ fontFamily: 'var(--font-mono)' }}>{attachment.filename}</span>
        <span style={{ color: 'var(--c-fg-3)' }}>{formatBytes(attachment.sizeBytes)}</span>
        <Icon name="chevD" size={12} />
      </button>
      {open ? (
        <div role="menu" aria-label={translate('attachment.menu', { name: attachment.filename })}
          style={{ position: 'absolute', zIndex: 20, top: '100%', left: 0, marginTop: 4, background: 'var(--c-panel)', border: '1px solid var(--c-border)', borderRadius: 9, padding: 4, minWidth: 160, boxShadow: '0 8px 24px rgba(0,0,0,.12)' }}>
          <button type="button" role="menuitem" data-choice="open" className="ornevo-menu-item" onClick={() => void run('open')} style={menuItem}>{translate('action.open')}</button>
          <button type="button" role="menuitem" data-choice="download" className="ornevo-menu-item" onClick={() => void run('download')} style={menuItem}>{translate('action.download')}</button>
        </div>
      ) : null}
      {fileLine ? <div data-testid="attachment-file-safety" data-state={verdict?.flagged ? 'flagged' : 'unchecked'} style={{ fontSize: 11.5, color: 'var(--c-fg-2)', marginTop: 4 }}>{fileLine}</div> : null}
      {pdfLine ? <div data-testid="attachment-safety" style={{ fontSize: 11.5, color: 'var(--c-fg-2)', marginTop: 4 }}>{pdfLine}</div> : null}
    </div>
  );
}
