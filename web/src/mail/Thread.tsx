// The open conversation: its header actions, the messages (each body in the
// sandboxed frame), safety notes, pictures control, attachments, and the
// reply buttons; with the link bar and the picture viewer.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import { folderName } from './folders';
import type { Desk } from '../frame/desk';
import type { ThreadItem } from '../bridge/types';
import { Avatar, Button } from '../ui';
import { formatDayTime } from '../ui/format';
import { resumeDraft, startReply } from '../frame/openDraft';
import { ReplyBox } from '../compose';
import { groupIdsOf, indexOfSelected, type DisplayRow } from './grouping';
import { LinkBar } from './LinkBar';
import { ImageViewer } from './ImageViewer';
import { partSources } from './partSources';
import { messageQuery } from './messageQuery';
import { ThreadMessage } from './ThreadMessage';
import { ThreadHeader, type ActionsWithSnooze } from './ThreadHeader';
import { StatusNotes } from './StatusNotes';
import { ScheduledActions } from './ScheduledActions';
import styles from './Thread.module.css';
import { avatarColour } from './SelectionAvatar';

function defaultOpen(items: ThreadItem[], rowId: string): Set<string> {
  if (items.length > 1 && items[0].occurredAt > items[items.length - 1].occurredAt) return new Set([items[0].id]);
  return new Set([items[items.length - 1]?.id, rowId].filter(Boolean) as string[]);
}

export function Thread({ id, desk, rows, total, actions }: { id: string; desk: Desk; rows: DisplayRow[]; total?: number; actions: ActionsWithSnooze }) {
  const client = useQueryClient();
  const mode = useApp((s) => s.mode);
  const draftId = useApp((s) => s.draftId);
  const index = indexOfSelected(rows, id);
  const row = index >= 0 ? rows[index] : undefined;
  const openId = row?.source === 'server' ? row.id : id;
  // The reading slide reads the same query and has asked for it by the time the
  // thread mounts: mounting on its fresh answer must not ask the engine again.
  const detail = useQuery({
    ...messageQuery(openId),
    placeholderData: (previous, query) => (query?.queryKey[1] === openId ? previous : undefined),
    enabled: row?.source === 'server',
    refetchOnMount: false,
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

  // Change events leave the open message alone; it is read again only when its
  // row shows the conversation itself changed (a new message, a move, another
  // status), never for its own read flag going out and being confirmed.
  const shape = row ? [row.folder, row.threadCount, groupIdsOf(row).join(','), row.status ?? '', row.label ?? '', row.scheduledAt ?? '', row.snoozedUntil ?? ''].join('|') : '';
  const seenShape = useRef(shape);
  useEffect(() => {
    if (seenShape.current === shape) return;
    seenShape.current = shape;
    if (shape) void client.invalidateQueries({ queryKey: ['message', openId], exact: true });
  }, [shape, client, openId]);

  const data = detail.data;
  // The tool bar's buttons and the reply buttons are drawn a frame after the
  // body: the body's frame is made in the commit that shows the answer, and
  // every node before it in that commit delays its load.
  const [tools, setTools] = useState(false);
  useEffect(() => {
    if (!data || tools) return;
    const frame = requestAnimationFrame(() => setTools(true));
    return () => cancelAnimationFrame(frame);
  }, [data, tools]);
  const open = useMemo(() => (data ? new Set([...defaultOpen(data.items, openId), ...opened]) : new Set<string>()), [data, openId, opened]);

  if (detail.isError)
    return (
      <div className={styles.threadError} role="alert" data-testid="thread-error">
        {errorText(detail.error)}
      </div>
    );
  if (!data || !row) return <div className={styles.blank} />;
  const r = data.row ?? row;
  const flagged = data.items.flatMap((i) => (i.outgoing ? [] : i.safety?.links ?? []));
  const bounced = data.items.find((i) => i.outgoing && i.status === 'bounced');
  const reload = () => void client.invalidateQueries({ queryKey: ['message', openId] });
  const sources = partSources();
  const reply = (m: 'reply' | 'replyAll' | 'forward') => void startReply(r.id, m);
  const firstRecipient = bounced ? bounced.to.split(',')[0]?.trim() ?? '' : '';
  return (
    <div className={styles.thread}>
      <ThreadHeader row={row} rows={rows} total={total} actions={actions} tools={tools} />
      <div className={styles.threadMeta}>
        <article data-testid="thread" aria-label={data.subject || translate('list.noSubject')}>
          <h2 className={`font-display ov-selectable ${styles.noSubject}`}>{data.subject || translate('list.noSubject')}</h2>
          <div className={styles.messages}>
            {data.items.length > 1 ? translate('thread.messages', { count: data.items.length }) : r.outgoing ? translate('thread.from', { from: r.from }) : translate('thread.to', { to: r.to })}
          </div>
          {bounced ? (
            <div className={styles.alert} role="alert">
              <strong>{translate('thread.bounced.title')}</strong>
              <div>{translate('thread.bounced.text', { domain: firstRecipient.split('@')[1] || translate('thread.bounced.unknownDomain'), name: firstRecipient })}</div>
              <Button className={styles.editResend} variant="secondary" onClick={() => void startReply(r.id, 'resend')}>{translate('action.editResend')}</Button>
            </div>
          ) : null}
          {data.items.map((item) =>
            open.has(item.id) ? (
              <ThreadMessage key={item.id} item={item} desk={desk} rowId={r.id} onImagesChanged={reload} setLink={setLink} setImage={setImage} />
            ) : (
              <button key={item.id} type="button" className={`ornevo-menu-item ${styles.collapsedMessage}`} onClick={() => setOpened((s) => new Set([...s, item.id]))}>
                <Avatar name={item.fromName || item.from} color={item.avatarColor || avatarColour(item.from || item.fromName)} size={26} />
                <span className={styles.collapsedFrom}>{item.fromName || item.from}</span>
                <span className={styles.collapsedSnippet}>{(item.text ?? '').slice(0, 120)}</span>
                <span className={styles.collapsedTime}>{formatDayTime(item.occurredAt)}</span>
              </button>
            ),
          )}
          <StatusNotes row={r} />
          {!tools ? null : mode === 'read' ? (
            <div className={styles.actions}>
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

