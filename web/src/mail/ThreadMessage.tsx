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
import { avatarColour } from './SelectionAvatar';
import styles from './ThreadMessage.module.css';

export function ThreadMessage({ item, desk, rowId, onImagesChanged, setLink, setImage }: { item: ThreadItem; desk: Desk; rowId: string; onImagesChanged: () => void; setLink: (a: string) => void; setImage: (s: string) => void }) {
  const name = item.fromName || item.from;
  const allow = (always: boolean) => void engineApi.allowImages(item.id, always).then(onImagesChanged).catch((e) => appStore.getState().setFlash(`!${errorText(e)}`));
  const origin = typeof location !== 'undefined' ? location.origin : null;
  return (
    <article className={styles.threadItem} data-testid="thread-item" data-id={item.id}>
      <div className={styles.header}>
        {/* Without a colour of its own, the same colour the list gives this sender. */}
        <Avatar name={name} color={item.outgoing ? 'var(--c-accent)' : item.avatarColor || avatarColour(item.from || name)} size={34} />
        <div className={styles.senderText}>
          <div className={styles.senderLine}>
            <span className={styles.name}>{name}</span>
            <span className={`ov-selectable ${styles.from}`}>{item.from}</span>
          </div>
          <div className={styles.to}>
            {translate('thread.to', { to: item.to })}{item.cc.length ? translate('thread.ccSuffix', { cc: item.cc.join(', ') }) : ''}
          </div>
        </div>
        {item.outgoing && item.status ? <Badge kind={statusColors[item.status] ?? 'gray'}>{statusLabel(item.status)}</Badge> : null}
        <span className={styles.faint}>{formatDayTime(item.occurredAt)}</span>
      </div>
      {!item.outgoing && item.auth ? (
        <div className={styles.authLine}>
          {item.auth.ok ? <Badge kind="green">{translate('thread.verified')}</Badge> : item.auth.failChip ? <Badge kind="red">{item.auth.failChip}</Badge> : <Badge kind="amber">{translate('thread.unverified')}</Badge>}
          {item.auth.note}
        </div>
      ) : null}
      {item.html && item.blockedImages > 0 && !item.imagesAllowed ? (
        <div className={styles.imagesBlocked} data-testid="images-blocked">
          <Icon name="image" size={14} />
          <span className={styles.imageBlocked}>{item.blockedImages === 1 ? translate('thread.imageBlocked') : translate('thread.imagesBlocked', { count: item.blockedImages })}</span>
          <button className={styles.linkButton} type="button" data-testid="load-images" onClick={() => allow(false)}>{translate('thread.loadImages')}</button>
          <button className={styles.linkButton} type="button" onClick={() => allow(true)}>{translate('thread.alwaysFor', { sender: item.from })}</button>
        </div>
      ) : null}
      {!item.outgoing ? <SafetyNote item={item} /> : null}
      <div className={styles.body}>
        {item.bodyExpired ? (
          <div className={styles.bodyExpired}>{translate('thread.bodyExpired')}</div>
        ) : item.html ? (
          <MessageFrame html={item.html} desk={desk} imagesAllowed={item.imagesAllowed} sizeKey={item.id || rowId}
            onLink={(href) => openableLink(href) && setLink(href)}
            onImage={(src) => viewableImage(src, item.imagesAllowed, origin) && setImage(src)} />
        ) : (
          <div className={`ov-selectable ${styles.plainBody}`}>
            {paragraphs(item.text ?? '').map((p, i) => <p className={styles.p} key={i}>{p}</p>)}
          </div>
        )}
      </div>
      {item.attachments?.length ? (
        <div className={styles.attachments}>
          {item.attachments.map((a) => <AttachmentChip key={a.id} messageId={item.id || rowId} attachment={a} desk={desk} />)}
        </div>
      ) : null}
    </article>
  );
}
