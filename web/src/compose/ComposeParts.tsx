// The pieces both compose forms share: the From chooser, the signature preview,
// the attachment chips, the link and emoji panels, the toolbar and the send
// button with its send-later menu.
import { useRef, useState, type CSSProperties, type RefObject } from 'react';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import type { Desk } from '../frame/desk';
import type { Draft, DraftAttachment, FromOption } from '../bridge/types';
import { Button, Icon, IconButton, Tooltip, formatBytes } from '../ui';
import { MessageFrame } from '../ui/MessageFrame';
import { DateTimeMenu, useDismiss } from '../ui/DateTimeMenu';
import { sendLaterChoices } from '../ui/times';
import { emoji, markdownLink, usableLink } from './text';
import type { DraftEditor } from './useDraftEditor';

export function useFromOptions() {
  return useQuery({ queryKey: ['fromOptions'], queryFn: engineApi.fromOptions, staleTime: 60_000 });
}

export function FromChooser({ editor, compact = false }: { editor: DraftEditor; compact?: boolean }) {
  const options = useFromOptions().data ?? [];
  const d = editor.draft!;
  const value = d.fromAliasId ?? d.fromAddress ?? '';
  const choose = (key: string) => {
    const o = options.find((x) => (x.aliasId ?? x.address) === key);
    if (!o) return;
    const otherAccount = o.accountId !== d.accountId;
    editor.update({ accountId: o.accountId, fromAddress: o.address, fromAliasId: o.aliasId ?? null });
    // Templates belong to an address: another account's address drops it.
    if (d.templateId && otherAccount) void editor.chooseTemplate(null);
  };
  return (
    <Tooltip content={translate('compose.switchFrom')}>
      <span style={{ position: 'relative', display: 'inline-flex', alignItems: 'center', gap: 6, fontFamily: 'var(--font-mono)', fontSize: compact ? 12 : 13, color: 'var(--c-fg)' }}>
        <span data-testid="compose-from">{d.fromAddress ?? ''}</span>
        <Icon name="dots2" size={12} />
        <select aria-label={translate('compose.from')} value={value} onChange={(e) => choose(e.target.value)} data-testid="compose-from-select"
          style={{ position: 'absolute', inset: 0, opacity: 0, cursor: 'pointer' }}>
          {options.map((o: FromOption) => (
            <option key={o.aliasId ?? o.address} value={o.aliasId ?? o.address}>{o.address}</option>
          ))}
        </select>
      </span>
    </Tooltip>
  );
}

export function SignaturePreview({ draft, desk }: { draft: Draft; desk: Desk }) {
  const options = useFromOptions().data ?? [];
  const address = draft.fromAddress ?? options.find((o) => o.accountId === draft.accountId && !o.aliasId)?.address ?? '';
  const preview = useQuery({
    queryKey: ['signaturePreview', draft.accountId, address],
    queryFn: () => engineApi.signaturePreview(draft.accountId, address),
    staleTime: 60_000,
    retry: false,
    enabled: Boolean(address),
  });
  const sig = preview.data as { html?: string; name?: string } | null | undefined;
  if (!sig?.html) return null;
  return (
    <div data-testid="compose-signature-preview" style={{ margin: '8px 0', padding: 10, border: '1px solid var(--c-border-soft)', borderRadius: 10 }}>
      <div style={{ fontSize: 10.5, fontWeight: 700, textTransform: 'uppercase', letterSpacing: 0.4, color: 'var(--c-fg-3)' }}>
        {translate('signature.label', { name: sig.name ?? address })} <span style={{ textTransform: 'none', fontWeight: 500 }}>{translate('signature.note')}</span>
      </div>
      <div style={{ background: '#fff', borderRadius: 6, marginTop: 6 }}>
        <MessageFrame html={sig.html} desk={desk} imagesAllowed testId="signature-frame" />
      </div>
    </div>
  );
}

export function AttachmentList({ editor }: { editor: DraftEditor }) {
  const list = editor.draft?.attachments ?? [];
  if (list.length === 0) return null;
  return (
    <div data-testid="compose-attachments" style={{ display: 'flex', flexWrap: 'wrap', gap: 6, margin: '8px 0' }}>
      {list.map((a: DraftAttachment, i) => {
        const failed = a.state === 'failed';
        const sized = a.state === 'ready' || a.state.startsWith('file:');
        const chip = (
          <span key={`${a.filename}-${i}`} data-testid="attachment-chip" data-state={a.state}
            style={{ display: 'inline-flex', alignItems: 'center', gap: 6, padding: '4px 4px 4px 9px', borderRadius: 8, fontSize: 12,
              border: `1px solid ${failed ? 'var(--c-error)' : 'var(--c-border)'}`, background: 'var(--c-panel)' }}>
            <Icon name="paperclip" size={13} />
            <span style={{ fontFamily: 'var(--font-mono)' }}>{a.filename}</span>
            <span style={{ color: failed ? 'var(--c-error)' : 'var(--c-fg-3)' }}>
              {sized ? formatBytes(a.sizeBytes) : failed ? (a.error || translate('compose.attachmentFailed')) : translate('compose.uploading')}
            </span>
            <IconButton icon="close" size={12} box={22} title={translate('compose.removeAttachment', { name: a.filename })} onClick={() => void editor.removeAttachment(i)} />
          </span>
        );
        return failed ? <Tooltip key={`${a.filename}-${i}`} content={a.error || translate('compose.attachmentFailed')}>{chip}</Tooltip> : chip;
      })}
    </div>
  );
}

const panelBox: CSSProperties = {
  position: 'absolute', bottom: 'calc(100% + 6px)', left: 0, zIndex: 40, background: 'var(--c-panel)', border: '1px solid var(--c-border)',
  borderRadius: 10, boxShadow: '0 12px 32px rgba(0,0,0,.18)', padding: 12,
};
const inputStyle: CSSProperties = { width: '100%', border: '1px solid var(--c-border)', borderRadius: 8, padding: '6px 9px', fontSize: 13, background: 'var(--c-panel)', color: 'var(--c-fg)' };

export function LinkPanel({ buttonClass, onInsert, selection }: { buttonClass: string; onInsert: (text: string) => void; selection: () => string }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [address, setAddress] = useState('');
  const box = useRef<HTMLSpanElement>(null);
  useDismiss(open, box, () => setOpen(false), () => setOpen(false));
  const usable = usableLink(address);
  const insert = () => {
    if (!usable) return;
    onInsert(markdownLink(text, usable));
    setOpen(false);
  };
  return (
    <span ref={box} style={{ position: 'relative', display: 'inline-flex' }}>
      <Tooltip content="Insert a link">
        <button type="button" className={buttonClass} aria-label="Insert a link" aria-haspopup="dialog" aria-expanded={open} data-testid="compose-link"
          onClick={() => {
            setText(selection());
            setAddress('');
            setOpen((o) => !o);
          }}>
          <Icon name="link" size={16} />
        </button>
      </Tooltip>
      {open ? (
        <form role="dialog" aria-label="Insert a link" data-testid="compose-link-panel" style={{ ...panelBox, width: 280, display: 'grid', gap: 8 }}
          onSubmit={(e) => {
            e.preventDefault();
            insert();
          }}>
          <label style={{ fontSize: 12, fontWeight: 600 }}>Text to show
            <input data-testid="compose-link-text" value={text} onChange={(e) => setText(e.target.value)} placeholder="Optional. The address shows if left blank." style={{ ...inputStyle, marginTop: 4 }} />
          </label>
          <label style={{ fontSize: 12, fontWeight: 600 }}>Web address
            <input data-testid="compose-link-url" autoFocus value={address} onChange={(e) => setAddress(e.target.value)} placeholder="https://example.com" style={{ ...inputStyle, marginTop: 4 }} />
          </label>
          {address.trim() && !usable ? <div style={{ fontSize: 12, color: 'var(--c-error)' }}>Use a web address (https://…) or an email address.</div> : null}
          <div style={{ display: 'flex', gap: 8, justifyContent: 'flex-end' }}>
            <Button variant="secondary" onClick={() => setOpen(false)}>Cancel</Button>
            <Button type="submit" disabled={!usable} data-testid="compose-link-insert">Insert</Button>
          </div>
        </form>
      ) : null}
    </span>
  );
}

export function EmojiPanel({ buttonClass, onInsert }: { buttonClass: string; onInsert: (text: string) => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLSpanElement>(null);
  useDismiss(open, box, () => setOpen(false), () => setOpen(false));
  return (
    <span ref={box} style={{ position: 'relative', display: 'inline-flex' }}>
      <button type="button" className={buttonClass} aria-label="Insert an emoji" title="Insert an emoji" data-testid="compose-emoji" onClick={() => setOpen((o) => !o)}>
        <Icon name="smile" size={16} />
      </button>
      {open ? (
        <div role="dialog" aria-label="Emoji" data-testid="compose-emoji-panel" style={{ ...panelBox, display: 'grid', gridTemplateColumns: 'repeat(8, 30px)', gap: 2, padding: 8 }}>
          {emoji.map((e) => (
            <button key={e} type="button" aria-label={`Insert ${e}`} data-testid="compose-emoji-option" onClick={() => onInsert(e)}
              style={{ width: 30, height: 30, border: 'none', background: 'transparent', borderRadius: 6, fontSize: 17, cursor: 'pointer' }} className="ornevo-menu-item">
              {e}
            </button>
          ))}
        </div>
      ) : null}
    </span>
  );
}

// The attach-from-Files picker is part of the Files tab, not built yet.
const filesPickerBuilt = false;

export interface ToolbarProps {
  editor: DraftEditor;
  body: RefObject<HTMLTextAreaElement | null>;
  format: (kind: 'bold' | 'italic' | 'bullets') => void;
  insert: (text: string) => void;
}

export function Toolbar({ editor, body, format, insert }: ToolbarProps) {
  const d = editor.draft!;
  const attachable = useQuery({
    queryKey: ['filesAttachable', d.accountId],
    queryFn: () => engineApi.filesAttachable(d.accountId),
    staleTime: 60_000,
    retry: false,
    // The button opens the Files picker, which comes with the Files tab.
    enabled: filesPickerBuilt,
  });
  const plain = !d.templateId;
  const sep = <span style={{ width: 1, height: 18, background: 'var(--c-border)', margin: '0 4px' }} />;
  const selection = () => {
    const t = body.current;
    return t ? t.value.slice(t.selectionStart, t.selectionEnd) : '';
  };
  const formatButton = (mark: string, title: string, kind: 'bold' | 'italic' | 'bullets', style?: CSSProperties) => (
    <button type="button" className="ornevo-icon-btn" title={title} aria-label={title} onClick={() => format(kind)}
      style={{ fontSize: 14, ...style }}>{mark}</button>
  );
  return (
    <div className="ov-tools" style={{ display: 'flex', alignItems: 'center', gap: 2 }}>
      {plain ? (
        <>
          {formatButton(translate('compose.boldMark'), translate('compose.bold'), 'bold', { fontWeight: 800 })}
          {formatButton(translate('compose.italicMark'), translate('compose.italic'), 'italic', { fontStyle: 'italic', fontFamily: 'serif' })}
          {formatButton('•', translate('compose.bulletList'), 'bullets')}
          {sep}
        </>
      ) : null}
      <IconButton icon="paperclip" title={translate('compose.attach')} onClick={() => void editor.attach(false)} testId="compose-attach" />
      {attachable.data?.attachable ? (
        <button type="button" className="ornevo-icon-btn" data-testid="attach-from-files" aria-label={translate('files.attach.action')} title={translate('files.attach.action')}
          style={{ width: 'auto', padding: '0 8px', gap: 4, display: 'inline-flex', alignItems: 'center' }}>
          <Icon name="archive" size={15} />{translate('files.title')}
        </button>
      ) : null}
      {plain ? (
        <>
          <IconButton icon="image" title={translate('compose.image')} onClick={() => void editor.attach(true)} />
          <LinkPanel buttonClass="ornevo-icon-btn" onInsert={insert} selection={selection} />
          <EmojiPanel buttonClass="ornevo-icon-btn" onInsert={insert} />
        </>
      ) : null}
    </div>
  );
}

export function SendButton({ disabled, onSend, onSchedule }: { disabled: boolean; onSend: () => void; onSchedule: (at: number) => void }) {
  return (
    <span style={{ display: 'inline-flex' }}>
      <Button icon="send" disabled={disabled} onClick={onSend} data-testid="send" style={{ borderTopRightRadius: 0, borderBottomRightRadius: 0 }}>
        {translate('action.send')}
      </Button>
      <DateTimeMenu label={translate('later.menu')} choices={sendLaterChoices()} confirmLabel={translate('later.schedule')} onPick={onSchedule}
        side="right" placement="above"
        trigger={(toggle, open) => (
          <button type="button" className="ornevo-btn-primary" data-testid="send-later" aria-label={translate('later.sendLater')} title={translate('later.sendLater')}
            aria-haspopup="menu" aria-expanded={open} disabled={disabled} onClick={toggle}
            style={{ border: 'none', borderLeft: '1px solid rgba(255,255,255,.35)', color: '#fff', borderRadius: '0 8px 8px 0', padding: '0 8px', cursor: disabled ? 'default' : 'pointer', opacity: disabled ? 0.6 : 1 }}>
            ▾
          </button>
        )} />
    </span>
  );
}
