// One opened message of a thread: its sender line, body frame, pictures control and attachments.
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import type { Desk } from '../frame/desk';
import type { ThreadItem } from '../bridge/types';
import { Avatar, Badge, Icon } from '../ui';
import { formatDayTime, paragraphs, statusColors, statusLabel } from '../ui/format';
import { MessageFrame } from '../ui/MessageFrame';
import { openableLink, viewableImage } from './safety';
import { SafetyNote } from './SafetyNote';
import { AttachmentChip } from './AttachmentChip';

const linkButton = { background: 'none', border: 'none', color: 'var(--c-accent)', fontWeight: 600, cursor: 'pointer', padding: 0, fontSize: 12.5 } as const;

export function ThreadMessage({ item, desk, rowId, onImagesChanged, setLink, setImage }: { item: ThreadItem; desk: Desk; rowId: string; onImagesChanged: () => void; setLink: (a: string) => void; setImage: (s: string) => void }) {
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
