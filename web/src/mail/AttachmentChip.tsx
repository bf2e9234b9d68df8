// One attachment of a message: its name, size and safety, and a menu to open
// (or preview, or show as text), show in its folder, download or share it.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { renderEngineText, translate } from '../catalog/catalog';
import { engineApi, partUrlBase } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import { appStore } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import { Icon } from '../ui';
import { formatBytes } from '../ui/format';
import { decodeTextPreview } from '../shared/fileKinds';
import { attachmentFlagged, attachmentReasons, describePdfCheck, type Attachment } from './safety';
import { attachmentKinds, menuChoices, openFailureText, type AttachmentChoice } from './attachmentMenu';
import { AttachmentAskDialog } from './AttachmentAskDialog';
import { AttachmentViewDialog, type AttachmentView } from './AttachmentViewDialog';
import styles from './AttachmentChip.module.css';

const labels: Record<AttachmentChoice, string> = { open: 'action.open', reveal: 'settings.showInFolder', download: 'action.download', share: 'action.share' };

// Whether the web view can hand files to the system's share sheet.
function canShareFiles(): boolean {
  try {
    return typeof navigator.share === 'function' && typeof navigator.canShare === 'function'
      && navigator.canShare({ files: [new File(['x'], 'probe.txt', { type: 'text/plain' })] });
  } catch {
    return false;
  }
}

const flash = (text: string) => appStore.getState().setFlash(text);

export function AttachmentChip({ messageId, attachment, desk }: { messageId: string; attachment: Attachment; desk: Desk }) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState<AttachmentChoice | null>(null);
  const [view, setView] = useState<AttachmentView | null>(null);
  const bytes = useRef<Promise<ArrayBuffer> | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const name = attachment.filename;
  const flagged = attachmentFlagged(attachment);
  const kinds = attachmentKinds(attachment);
  const [share] = useState(canShareFiles);
  const choices = menuChoices(kinds, share);

  // One fetch of the bytes serves preview, text view and share; a failure is forgotten.
  const fetchBytes = () => {
    if (!bytes.current) {
      bytes.current = engineApi.attachmentBytes(messageId, attachment.id);
      bytes.current.catch(() => {
        bytes.current = null;
      });
    }
    return bytes.current;
  };

  useEffect(() => {
    if (!open) return;
    if (share) void fetchBytes().catch(() => {});
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const outside = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs as the menu opens; what it reads then is current at that moment
  }, [open]);

  const showText = async () => {
    const { text, truncated } = decodeTextPreview(await fetchBytes());
    setView({ kind: 'text', text, truncated });
  };

  const perform = async (choice: AttachmentChoice) => {
    setBusy(true);
    try {
      if (choice === 'open') {
        if (kinds.image) setView({ kind: 'image', src: `${partUrlBase(desk)}${messageId}/${attachment.id}` });
        else if (!kinds.openable) await showText();
        else {
          try {
            await engineApi.openAttachment(messageId, attachment.id);
          } catch (e) {
            if (kinds.textLike) await showText();
            else flash(openFailureText(name, errorText(e)));
          }
        }
      } else if (choice === 'download') {
        if (await engineApi.saveAttachment(messageId, attachment.id)) flash(translate('flash.saved', { name }));
      } else if (choice === 'reveal') {
        await engineApi.revealAttachment(messageId, attachment.id);
      } else {
        const data = await fetchBytes();
        try {
          await navigator.share({ files: [new File([data], name, { type: attachment.contentType || 'application/octet-stream' })], title: name });
        } catch (e) {
          if (!(e instanceof DOMException && e.name === 'AbortError')) flash(`!${translate('attachment.shareFailed', { name })}`);
        }
      }
    } catch (e) {
      flash(`!${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const choose = (choice: AttachmentChoice) => {
    setOpen(false);
    if (flagged) setAsking(choice);
    else void perform(choice);
  };

  const onMenuKey = (e: KeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      // Back onto the chip, not lost to the page.
      box.current?.querySelector<HTMLElement>('[data-testid="attachment-chip"]')?.focus();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    }
  };

  const verdict = attachment.file;
  const fileLine = verdict?.flagged ? (
    <><strong data-testid="attachment-file-kind">{verdict.label ? renderEngineText(verdict.label) : ''}</strong>. {(verdict.sentences ?? []).map(renderEngineText).join(' ')}</>
  ) : verdict?.note ? renderEngineText(verdict.note) : null;
  const pdfLine = describePdfCheck(attachment.safety);
  return (
    <div className={styles.box} ref={box}>
      <button type="button" className={`ornevo-attachment ${styles.attachmentChip}`} data-testid="attachment-chip" data-safety={attachment.safety?.state}
        data-file-safety={verdict?.flagged ? 'flagged' : verdict?.note ? 'unchecked' : undefined} data-flagged={flagged ? '' : undefined}
        aria-haspopup="menu" aria-expanded={open} aria-busy={busy || undefined}
        title={translate('attachment.ask', { name })} onClick={() => setOpen((o) => !o)}>
        <Icon name={flagged ? 'shield' : 'paperclip'} size={14} />
        <span className={styles.text}>{name}</span>
        <span className={styles.text2}>{formatBytes(attachment.sizeBytes)}</span>
        <Icon name="chevD" size={12} />
      </button>
      {open ? (
        <div ref={menu} className={styles.box2} role="menu" aria-label={translate('attachment.menu', { name })} onKeyDown={onMenuKey}>
          {choices.map((c) => (
            <button key={c} type="button" role="menuitem" data-choice={c} className={`ornevo-menu-item ${styles.item}`} onClick={() => choose(c)}>
              {c === 'open' && kinds.image ? <><Icon name="image" size={13} />{translate('action.preview')}</> : translate(labels[c])}
            </button>
          ))}
        </div>
      ) : null}
      {fileLine ? <div className={styles.attachmentFileSafety} data-testid="attachment-file-safety" data-state={verdict?.flagged ? 'flagged' : 'unchecked'}>{fileLine}</div> : null}
      {pdfLine ? <div className={styles.attachmentFileSafety} data-testid="attachment-safety">{pdfLine}</div> : null}
      <AttachmentAskDialog choice={asking} attachment={attachment} reasons={attachmentReasons(attachment)} onCancel={() => setAsking(null)}
        onGo={() => {
          const choice = asking;
          setAsking(null);
          if (choice) void perform(choice);
        }} />
      <AttachmentViewDialog name={name} view={view} onClose={() => setView(null)} />
    </div>
  );
}
