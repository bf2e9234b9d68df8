// The inline reply under a thread: the same draft editor as the full form, smaller.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../catalog/catalog';
import { appStore } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import { Icon, cx } from '../ui';
import { AttachmentList } from './AttachmentList';
import { FromChooser } from './FromChooser';
import { SignaturePreview } from './SignaturePreview';
import { bodyIsBlank } from './text';
import { formatWhen } from '../ui/times';
import { useDraftEditor } from './useDraftEditor';
import { useBody } from './useBody';
import { dropHandlers } from './dropHandlers';
import { ErrorLine } from './ErrorLine';
import { TemplatePanel } from './TemplatePanel';
import { TemplatePicker } from './TemplatePicker';
import { useTemplatesOffered } from './useTemplatesOffered';
import { BottomBar } from './BottomBar';
import styles from './ReplyBox.module.css';

/** The reply box under a thread, keyed by its draft id. */
export function ReplyBox({ draftId, desk }: { draftId: string; desk: Desk }) {
  const editor = useDraftEditor(draftId);
  const body = useBody(editor);
  const [over, setOver] = useState(false);
  const [picking, setPicking] = useState(false);
  const d = editor.draft;
  const templatesOffered = useTemplatesOffered(d?.accountId);
  const loaded = Boolean(d);
  const box = useRef<HTMLElement>(null);
  useEffect(() => {
    const t = body.ref.current;
    if (!loaded || !t) return;
    t.focus({ preventScroll: true });
    t.setSelectionRange(t.value.length, t.value.length);
    // Under a long message the box opens below the fold: bring all of it
    // into view once it has its size (its top first when it is the taller).
    const frame = requestAnimationFrame(() => box.current?.scrollIntoView({ block: 'nearest' }));
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, when the draft has loaded: later changes must not take the focus back
  }, [loaded]);
  if (!d) return <ErrorLine text={editor.error} />;
  const canSend = !editor.sending && (Boolean(d.templateId) || !bodyIsBlank(d.body));
  const back = (flash: string | null) => appStore.getState().set({ mode: 'read', draftId: null, ...(flash ? { flash } : {}) });
  const send = (at: number | null = null) =>
    void editor.send((to, from) => {
      back(at === null ? translate('flash.replySent', { from }) : translate('later.scheduledFlash', { to, when: formatWhen(at) }));
    }, at);
  return (
    <section ref={box} className={styles.replyBox} data-testid="reply-box" data-drop-over={over ? '' : undefined} {...dropHandlers(editor, setOver)}>
      <header className={styles.header}>
        <Icon name="reply" size={14} />
        <span className={styles.replyTo} data-testid="reply-to">
          {translate('compose.replyTo', { name: d.to.join(', ') })}
          {d.cc.length ? translate('compose.replyCc', { cc: d.cc.join(', ') }) : ''}
        </span>
        <span className={styles.from}>{translate('compose.from')}</span>
        <FromChooser editor={editor} compact />
      </header>
      {d.templateId ? <TemplatePanel editor={editor} desk={desk} onChange={() => setPicking(true)} /> : (
        <textarea className={cx(styles.bare, styles.replyBody)} ref={body.ref} aria-label={translate('action.reply')} data-testid="reply-body" placeholder={translate('compose.replyPlaceholder')} value={d.body}
          onChange={(e) => editor.update({ body: e.target.value })} onKeyDown={(e) => body.onKeyDown(e, () => canSend && send())} />
      )}
      <SignaturePreview draft={d} desk={desk} />
      <AttachmentList editor={editor} />
      <ErrorLine text={editor.error} />
      <TemplatePicker accountId={d.accountId} address={d.fromAddress ?? ''} open={picking} onClose={() => setPicking(false)}
        onPick={(id) => void editor.chooseTemplate(id)} />
      <BottomBar editor={editor} canSend={canSend} body={body} onUseTemplate={templatesOffered ? () => setPicking(true) : undefined} onSend={() => send()} onSchedule={(at) => send(at)}
        onDiscard={() => void editor.discard().then(() => back(null))} />
    </section>
  );
}
