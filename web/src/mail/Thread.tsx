// The open conversation: its header actions, the messages (each body in the
// sandboxed frame), safety notes, pictures control, attachments, and the
// reply buttons; with the link bar and the picture viewer.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi, openExternal } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import { folderName } from './folders';
import type { Desk } from '../frame/desk';
import type { MessageRowView } from '../bridge/types';
import { Avatar, Badge, Button, Icon, IconButton } from '../ui';
import { formatBytes, formatDayTime, paragraphs, statusColors, statusLabel } from '../ui/format';
import { dragRegion } from '../frame/chrome';
import type { ListActions } from '../frame/events';
import { resumeDraft, startReply } from '../frame/openDraft';
import { DateTimeMenu } from '../ui/DateTimeMenu';
import { formatWhen, snoozeChoices } from '../ui/times';
import { ReplyBox } from '../compose';
import { MessageFrame } from '../ui/MessageFrame';
import { indexOfSelected, type DisplayRow } from './grouping';
import { openRow } from './listSource';
import { attachmentFlagged, attachmentReasons, describePdfCheck, matchFlaggedLink, openableLink, shortTarget, viewableImage,
  type Attachment, type FlaggedLink } from './safety';
import { renderEngineText } from '../catalog/catalog';

interface ThreadItem {
  id: string;
  outgoing: boolean;
  from: string;
  fromName: string;
  to: string;
  cc: string[];
  occurredAt: number;
  status?: string | null;
  avatarColor?: string | null;
  html?: string | null;
  text?: string | null;
  blockedImages: number;
  imagesAllowed: boolean;
  bodyExpired: boolean;
  auth?: { ok: boolean; failChip?: string | null; note?: string | null } | null;
  safety?: { level?: string; links?: FlaggedLink[]; moreLinks?: number } | null;
  attachments?: Attachment[];
}

interface ThreadDetail {
  row: MessageRowView;
  subject: string;
  items: ThreadItem[];
}

type ActionsWithSnooze = ListActions & { snooze?: (until: number | null) => Promise<void> };

function defaultOpen(items: ThreadItem[], rowId: string): Set<string> {
  if (items.length > 1 && items[0].occurredAt > items[items.length - 1].occurredAt) return new Set([items[0].id]);
  return new Set([items[items.length - 1]?.id, rowId].filter(Boolean) as string[]);
}

function SafetyNote({ item }: { item: ThreadItem }) {
  const links = item.safety?.links ?? [];
  const flaggedFiles = (item.attachments ?? []).filter(attachmentFlagged);
  if (links.length === 0 && flaggedFiles.length === 0) return null;
  const n = links.length + (item.safety?.moreLinks ?? 0);
  const anyFile = flaggedFiles.some((a) => a.file?.flagged);
  return (
    <div role="note" aria-label={translate('safety.label')} data-testid="safety-note" data-level={item.safety?.level ?? 'none'}
      style={{ background: 'var(--c-warning-soft)', color: 'var(--c-alert-warning-fg)', borderRadius: 10, padding: '10px 14px', fontSize: 12.5, margin: '10px 0', display: 'flex', flexDirection: 'column', gap: 6 }}>
      <strong>{translate('safety.label')}</strong>
      {flaggedFiles.length ? (
        <div data-testid="safety-note-files">
          <div>{anyFile ? translate(flaggedFiles.length === 1 ? 'safety.anyFiles.one' : 'safety.anyFiles.many', { count: flaggedFiles.length })
            : translate(flaggedFiles.length === 1 ? 'safety.files.one' : 'safety.files.many', { count: flaggedFiles.length })}</div>
          {flaggedFiles.map((a) => (
            <div key={a.id}><span style={{ fontFamily: 'var(--font-mono)' }}>{a.filename}</span> — {attachmentReasons(a).join(' ')}</div>
          ))}
          {anyFile ? <div data-testid="safety-note-files-note">{translate('safety.anyFiles.note')}</div> : null}
        </div>
      ) : null}
      {links.length ? (
        <div data-testid="safety-note-links">
          <div>{translate(n === 1 ? 'safety.links.one' : 'safety.links.many', { count: n })}</div>
          {links.slice(0, 3).map((l) => <div key={l.key}>{translate('safety.link.line', { shown: l.shown, target: l.target })}</div>)}
          {n > 3 ? <div>{translate('safety.link.more', { count: n - 3 })}</div> : null}
        </div>
      ) : null}
    </div>
  );
}

function AttachmentChip({ messageId, attachment }: { messageId: string; attachment: Attachment }) {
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

const menuItem = { display: 'block', width: '100%', textAlign: 'left', border: 'none', background: 'transparent', padding: '7px 10px', borderRadius: 6, fontSize: 13, cursor: 'pointer' } as const;

function LinkBar({ address, links, onClose }: { address: string; links: FlaggedLink[]; onClose: () => void }) {
  const [failed, setFailed] = useState(false);
  const flagged = matchFlaggedLink(address, links);
  const go = async () => {
    if (/^mailto:/i.test(address)) {
      onClose();
      window.dispatchEvent(new CustomEvent('ov-mailto', { detail: address }));
      return;
    }
    try {
      await openExternal(address);
      onClose();
    } catch {
      setFailed(true);
    }
  };
  return (
    <div role="dialog" aria-label={translate('action.openLink')} data-testid="link-bar" data-flagged={flagged ? 'true' : undefined}
      style={{ position: 'sticky', bottom: 12, margin: '12px 24px', background: 'var(--c-panel)', border: '1px solid var(--c-border)', borderRadius: 12, padding: 12,
        boxShadow: '0 10px 30px rgba(0,0,0,.14)', display: 'flex', flexDirection: 'column', gap: 8, zIndex: 10 }}>
      {flagged ? (
        <div style={{ display: 'flex', gap: 8, color: 'var(--c-alert-warning-fg)', fontSize: 12.5 }}>
          <Icon name="shield" size={15} />{translate('safety.link.confirm', { shown: flagged.shown, target: flagged.target })}
        </div>
      ) : null}
      <div className="ov-selectable" title={address} style={{ fontFamily: 'var(--font-mono)', fontSize: 12, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{address}</div>
      {failed ? <div role="alert" style={{ fontSize: 12, color: 'var(--c-alert-fg)' }}>{translate('error.openLink')}</div> : null}
      <div style={{ display: 'flex', gap: 8, justifyContent: 'flex-end' }}>
        <Button variant="secondary" onClick={onClose}>{translate('action.cancel')}</Button>
        <Button onClick={() => void go()}>{flagged ? translate('safety.link.openAnyway', { target: shortTarget(flagged.target) }) : translate('action.openLink')}</Button>
      </div>
    </div>
  );
}

function ImageViewer({ src, sources, onClose }: { src: string; sources: string; onClose: () => void }) {
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    close.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  const escaped = src.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const doc = `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src ${sources}; style-src 'unsafe-inline'"><style>html,body{margin:0;height:100%;display:flex;align-items:center;justify-content:center}img{max-width:100%;max-height:100%;object-fit:contain;border-radius:6px;box-shadow:0 10px 40px rgba(0,0,0,.4);background:#fff}</style></head><body><img src="${escaped}"></body></html>`;
  return (
    <div role="dialog" aria-modal="true" aria-label={translate('pane.image')} data-testid="image-viewer" onClick={onClose}
      style={{ position: 'fixed', inset: 0, zIndex: 70, background: 'rgba(10,12,16,.72)', display: 'flex', flexDirection: 'column', padding: 32 }}>
      <div style={{ display: 'flex', justifyContent: 'flex-end' }}>
        <Button ref={close} variant="secondary" onClick={onClose}>{translate('action.close')}</Button>
      </div>
      <iframe title={translate('pane.image')} sandbox="" srcDoc={doc} style={{ flex: 1, border: 'none', pointerEvents: 'none', background: 'transparent' }} />
    </div>
  );
}

function Item({ item, desk, rowId, onImagesChanged, setLink, setImage }: { item: ThreadItem; desk: Desk; rowId: string; onImagesChanged: () => void; setLink: (a: string) => void; setImage: (s: string) => void }) {
  const name = item.fromName || item.from;
  const allow = (always: boolean) => void engineApi.allowImages(item.id, always).then(onImagesChanged).catch((e) => appStore.getState().setFlash(`!${errorText(e)}`));
  const origin = typeof location !== 'undefined' ? location.origin : null;
  return (
    <article data-testid="thread-item" data-id={item.id} style={{ padding: '14px 0', borderTop: '1px solid var(--c-border-soft)' }}>
      <div style={{ display: 'flex', gap: 10, alignItems: 'center' }}>
        <Avatar name={name} color={item.outgoing ? 'var(--c-accent)' : item.avatarColor} size={34} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ display: 'flex', gap: 8, alignItems: 'baseline', flexWrap: 'wrap' }}>
            <span style={{ fontWeight: 650 }}>{name}</span>
            <span className="ov-selectable" style={{ fontFamily: 'var(--font-mono)', fontSize: 11.5, color: 'var(--c-fg-3)' }}>{item.from}</span>
          </div>
          <div style={{ fontSize: 12, color: 'var(--c-fg-2)' }}>
            {translate('thread.to', { to: item.to })}{item.cc.length ? translate('thread.ccSuffix', { cc: item.cc.join(', ') }) : ''}
          </div>
        </div>
        {item.outgoing && item.status ? <Badge kind={statusColors[item.status] ?? 'gray'}>{statusLabel(item.status)}</Badge> : null}
        <span style={{ fontSize: 12, color: 'var(--c-fg-3)', whiteSpace: 'nowrap' }}>{formatDayTime(item.occurredAt)}</span>
      </div>
      {!item.outgoing && item.auth ? (
        <div style={{ display: 'flex', gap: 8, alignItems: 'center', marginTop: 8, fontSize: 12, color: 'var(--c-fg-2)' }}>
          {item.auth.ok ? <Badge kind="green">{translate('thread.verified')}</Badge> : item.auth.failChip ? <Badge kind="red">{item.auth.failChip}</Badge> : <Badge kind="amber">{translate('thread.unverified')}</Badge>}
          {item.auth.note}
        </div>
      ) : null}
      {item.html && item.blockedImages > 0 && !item.imagesAllowed ? (
        <div data-testid="images-blocked" style={{ display: 'flex', gap: 12, alignItems: 'center', marginTop: 10, padding: '8px 12px', borderRadius: 9, background: 'var(--c-inset)', fontSize: 12.5 }}>
          <Icon name="image" size={14} />
          <span style={{ flex: 1 }}>{item.blockedImages === 1 ? translate('thread.imageBlocked') : translate('thread.imagesBlocked', { count: item.blockedImages })}</span>
          <button type="button" data-testid="load-images" onClick={() => allow(false)} style={linkButton}>{translate('thread.loadImages')}</button>
          <button type="button" onClick={() => allow(true)} style={linkButton}>{translate('thread.alwaysFor', { sender: item.from })}</button>
        </div>
      ) : null}
      {!item.outgoing ? <SafetyNote item={item} /> : null}
      <div style={{ marginTop: 12 }}>
        {item.bodyExpired ? (
          <div style={{ fontSize: 13, color: 'var(--c-fg-3)' }}>{translate('thread.bodyExpired')}</div>
        ) : item.html ? (
          <MessageFrame html={item.html} desk={desk} imagesAllowed={item.imagesAllowed}
            onLink={(href) => openableLink(href) && setLink(href)}
            onImage={(src) => viewableImage(src, item.imagesAllowed, origin) && setImage(src)} />
        ) : (
          <div className="ov-selectable" style={{ fontSize: 14, lineHeight: 1.6 }}>
            {paragraphs(item.text ?? '').map((p, i) => <p key={i} style={{ whiteSpace: 'pre-line', margin: '0 0 12px' }}>{p}</p>)}
          </div>
        )}
      </div>
      {item.attachments?.length ? (
        <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap', marginTop: 12 }}>
          {item.attachments.map((a) => <AttachmentChip key={a.id} messageId={item.id || rowId} attachment={a} />)}
        </div>
      ) : null}
    </article>
  );
}

const linkButton = { background: 'none', border: 'none', color: 'var(--c-accent)', fontWeight: 600, cursor: 'pointer', padding: 0, fontSize: 12.5 } as const;

function Header({ row, rows, actions, children }: { row: DisplayRow; rows: DisplayRow[]; actions: ActionsWithSnooze; children?: ReactNode }) {
  const folder = row.folder;
  const index = indexOfSelected(rows, appStore.getState().selectedId);
  const removeForever = async () => {
    if (!(await confirmDialog(translate('confirm.deleteForever'), translate('action.deleteForever')))) return;
    try {
      await engineApi.deleteForever(row.id);
      openRow(rows[index + 1] ?? rows[index - 1]);
    } catch (e) {
      appStore.getState().setFlash(`!${errorText(e)}`);
    }
  };
  return (
    <div data-ov-drag="" onMouseDown={dragRegion} className="ov-tools" style={{ height: 52, flex: 'none', display: 'flex', alignItems: 'center', gap: 4, padding: '0 16px', borderBottom: '1px solid var(--c-border-soft)' }}>
      {folder !== 'archive' ? <IconButton icon="archive" title={translate('action.archive')} bordered onClick={() => actions.move?.('archive')} testId="thread-archive" /> : null}
      {folder !== 'trash' ? <IconButton icon="trash2" title={translate('action.moveToTrash')} bordered onClick={() => actions.move?.('trash')} /> : null}
      {!row.outgoing ? <IconButton icon="mailopen" title={translate('action.markUnread')} bordered onClick={() => actions.markUnread?.()} /> : null}
      <IconButton icon="star" title={translate(row.starred ? 'action.unstar' : 'action.star')} bordered color={row.starred ? 'var(--c-warning)' : undefined} onClick={() => actions.toggleStar?.()} />
      {!row.outgoing && row.snoozedUntil ? <IconButton icon="clock" title={translate('snooze.unsnooze')} bordered onClick={() => void actions.snooze?.(null)} /> : null}
      {!row.outgoing && !row.snoozedUntil ? (
        <DateTimeMenu label={translate('snooze.action')} confirmLabel={translate('snooze.action')} choices={snoozeChoices()} side="left"
          onPick={(at) => void actions.snooze?.(at)}
          trigger={(toggle, open) => (
            <button type="button" className="ornevo-icon-btn" data-testid="snooze" aria-label={translate('snooze.action')} title={translate('snooze.action')}
              aria-haspopup="menu" aria-expanded={open} onClick={toggle}
              style={{ width: 32, height: 32, borderRadius: 8, border: '1px solid var(--c-border)', background: 'transparent', color: 'var(--c-fg-2)', display: 'inline-flex', alignItems: 'center', justifyContent: 'center', cursor: 'pointer' }}>
              <Icon name="clock" size={16} />
            </button>
          )} />
      ) : null}
      <span style={{ flex: 1 }} />
      {index >= 0 ? <span data-testid="pane-position" style={{ fontSize: 12, color: 'var(--c-fg-3)' }}>{translate('pane.position', { index: index + 1, count: rows.length })}</span> : null}
      {folder === 'trash' ? <IconButton icon="trash" title={translate('action.deleteForever')} bordered color="var(--c-error)" onClick={() => void removeForever()} /> : null}
      {children}
    </div>
  );
}

function StatusNotes({ row }: { row: DisplayRow }) {
  const note = (icon: string, text: string, tint: string, testId: string) => (
    <div role="status" data-testid={testId} style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: 12.5, borderRadius: 10, padding: '8px 12px', margin: '10px 0', background: `var(${tint})` }}>
      <Icon name={icon} size={14} />{text}
    </div>
  );
  return (
    <>
      {row.scheduledAt ? note('calendar', translate('later.scheduledNote', { when: formatWhen(row.scheduledAt) }), '--c-accent-soft', 'scheduled-note')
        : row.scheduleError ? note('shield', translate('later.notSent', { why: row.scheduleError }), '--c-warning-soft', 'schedule-error') : null}
      {row.snoozedUntil ? note('clock', translate('snooze.note', { when: formatWhen(row.snoozedUntil) }), '--c-accent-soft', 'snoozed-note') : null}
    </>
  );
}

function ScheduledActions({ id }: { id: string }) {
  const client = useQueryClient();
  const [busy, setBusy] = useState(false);
  const run = async (edit: boolean) => {
    setBusy(true);
    try {
      await engineApi.cancelScheduled(id);
      void client.invalidateQueries({ queryKey: ['list'] });
      if (edit) await resumeDraft(id);
      else {
        appStore.getState().select(null);
        appStore.getState().setFlash(translate('later.cancelledFlash'));
      }
    } catch (e) {
      appStore.getState().setFlash(`!${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <Button variant="secondary" icon="pencil" disabled={busy} onClick={() => void run(true)} data-testid="scheduled-edit">{translate('later.edit')}</Button>
      <Button variant="secondary" disabled={busy} onClick={() => void run(false)} data-testid="scheduled-cancel">{translate('later.cancel')}</Button>
    </>
  );
}

export function Thread({ id, desk, rows, actions }: { id: string; desk: Desk; rows: DisplayRow[]; actions: ActionsWithSnooze }) {
  const client = useQueryClient();
  const mode = useApp((s) => s.mode);
  const draftId = useApp((s) => s.draftId);
  const index = indexOfSelected(rows, id);
  const row = index >= 0 ? rows[index] : undefined;
  const openId = row?.source === 'server' ? row.id : id;
  const detail = useQuery({
    queryKey: ['message', openId],
    queryFn: () => engineApi.openMessage(openId) as unknown as Promise<ThreadDetail>,
    placeholderData: (previous, query) => (query?.queryKey[1] === openId ? previous : undefined),
    enabled: row?.source === 'server',
  });
  const [opened, setOpened] = useState<Set<string>>(new Set());
  const [link, setLink] = useState<string | null>(null);
  const [image, setImage] = useState<string | null>(null);
  const marked = useRef(false);

  useEffect(() => {
    if (!detail.data || marked.current || !row) return;
    marked.current = true;
    const others = (row.groupUnreadIds ?? []).filter((x) => x !== row.id);
    if (others.length) void engineApi.setFlags(others, { unread: false }).catch(() => {});
  }, [detail.data, row]);

  const data = detail.data;
  const open = useMemo(() => (data ? new Set([...defaultOpen(data.items, openId), ...opened]) : new Set<string>()), [data, openId, opened]);

  if (detail.isError)
    return (
      <div role="alert" data-testid="thread-error" style={{ margin: 24, fontSize: 13, color: 'var(--c-alert-fg)', background: 'var(--c-error-soft)', borderRadius: 10, padding: '10px 14px' }}>
        {errorText(detail.error)}
      </div>
    );
  if (!data || !row) return <div style={{ flex: 1 }} />;
  const r = data.row ?? row;
  const flagged = data.items.flatMap((i) => (i.outgoing ? [] : i.safety?.links ?? []));
  const bounced = data.items.find((i) => i.outgoing && i.status === 'bounced');
  const reload = () => void client.invalidateQueries({ queryKey: ['message', openId] });
  const sources = ["data:", 'ov-part:', 'http://ov-part.localhost', 'https://ov-part.localhost', location.origin].join(' ');
  const reply = (m: 'reply' | 'replyAll' | 'forward') => void startReply(r.id, m);
  const firstRecipient = bounced ? bounced.to.split(',')[0]?.trim() ?? '' : '';
  return (
    <div style={{ flex: 1, display: 'flex', flexDirection: 'column', minHeight: 0 }}>
      <Header row={row} rows={rows} actions={actions} />
      <div style={{ flex: 1, overflowY: 'auto', padding: '18px 24px' }}>
        <article data-testid="thread" aria-label={data.subject || translate('list.noSubject')}>
          <h2 className="font-display ov-selectable" style={{ fontSize: 21, margin: '0 0 6px' }}>{data.subject || translate('list.noSubject')}</h2>
          <div style={{ fontSize: 12.5, color: 'var(--c-fg-3)', marginBottom: 10 }}>
            {data.items.length > 1 ? translate('thread.messages', { count: data.items.length }) : r.outgoing ? translate('thread.from', { from: r.from }) : translate('thread.to', { to: r.to })}
          </div>
          {bounced ? (
            <div role="alert" style={{ background: 'var(--c-error-soft)', color: 'var(--c-alert-fg)', borderRadius: 10, padding: '10px 14px', marginBottom: 10, fontSize: 12.5 }}>
              <strong>{translate('thread.bounced.title')}</strong>
              <div>{translate('thread.bounced.text', { domain: firstRecipient.split('@')[1] || translate('thread.bounced.unknownDomain'), name: firstRecipient })}</div>
              <Button variant="secondary" onClick={() => void startReply(r.id, 'resend')} style={{ marginTop: 8 }}>{translate('action.editResend')}</Button>
            </div>
          ) : null}
          {data.items.map((item) =>
            open.has(item.id) ? (
              <Item key={item.id} item={item} desk={desk} rowId={r.id} onImagesChanged={reload} setLink={setLink} setImage={setImage} />
            ) : (
              <button key={item.id} type="button" className="ornevo-menu-item" onClick={() => setOpened((s) => new Set([...s, item.id]))}
                style={{ display: 'flex', gap: 10, alignItems: 'center', width: '100%', textAlign: 'left', border: 'none', borderTop: '1px solid var(--c-border-soft)', background: 'transparent', padding: '10px 0', cursor: 'pointer' }}>
                <Avatar name={item.fromName || item.from} color={item.avatarColor} size={26} />
                <span style={{ fontWeight: 600, fontSize: 13 }}>{item.fromName || item.from}</span>
                <span style={{ flex: 1, minWidth: 0, fontSize: 12.5, color: 'var(--c-fg-3)', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{(item.text ?? '').slice(0, 120)}</span>
                <span style={{ fontSize: 12, color: 'var(--c-fg-3)' }}>{formatDayTime(item.occurredAt)}</span>
              </button>
            ),
          )}
          <StatusNotes row={r} />
          {mode === 'read' ? (
            <div style={{ display: 'flex', gap: 8, marginTop: 16, flexWrap: 'wrap' }}>
              {r.scheduledAt ? (
                <ScheduledActions id={r.id} />
              ) : r.folder === 'drafts' ? (
                <>
                  <Button variant="secondary" icon="pencil" onClick={() => void resumeDraft(r.id)} data-testid="continue-editing">{translate('action.continueEditing')}</Button>
                  <Button variant="secondary" icon="trash2" data-testid="discard-draft" onClick={() => {
                    void engineApi.deleteDraft(r.id).then(() => {
                      appStore.getState().select(null);
                      appStore.getState().setFlash(translate('flash.draftDiscarded'));
                      void client.invalidateQueries({ queryKey: ['list'] });
                    }).catch((e) => appStore.getState().setFlash(`!${errorText(e)}`));
                  }}>{translate('action.discardDraft')}</Button>
                </>
              ) : !r.outgoing && r.folder !== 'spam' && r.folder !== 'trash' ? (
                <>
                  <Button variant="secondary" icon="reply" onClick={() => reply('reply')} data-testid="reply">{translate('action.reply')}</Button>
                  <Button variant="secondary" onClick={() => reply('replyAll')}>{translate('action.replyAll')}</Button>
                  <Button variant="secondary" icon="arrow" onClick={() => reply('forward')}>{translate('action.forward')}</Button>
                </>
              ) : r.outgoing && r.folder !== 'drafts' ? (
                <Button variant="secondary" icon="arrow" onClick={() => reply('forward')}>{translate('action.forward')}</Button>
              ) : null}
              {r.folder === 'spam' ? (
                <Button variant="secondary" onClick={() => {
                  void engineApi.setFlags([r.id], { folder: 'inbox' }).catch(() => {});
                  appStore.getState().select(null);
                  appStore.getState().setFlash(translate('flash.moved', { folder: folderName('inbox') }));
                }}>{translate('action.notSpam')}</Button>
              ) : null}
            </div>
          ) : mode === 'reply' && draftId ? (
            <ReplyBox key={draftId} draftId={draftId} desk={desk} />
          ) : null}
        </article>
        {link ? <LinkBar address={link} links={flagged} onClose={() => setLink(null)} /> : null}
      </div>
      {image ? <ImageViewer src={image} sources={sources} onClose={() => setImage(null)} /> : null}
    </div>
  );
}

