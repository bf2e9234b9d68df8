// The two compose forms on one editor: the full form, which takes the reading
// pane's place, and the inline reply box under a thread.
import { useEffect, useLayoutEffect, useRef, useState, type DragEvent, type KeyboardEvent, type ReactNode } from 'react';
import { translate } from '../catalog/catalog';
import { appStore } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import { Button, Icon, cx } from '../ui';
import { AttachmentList } from './AttachmentList';
import { FromChooser } from './FromChooser';
import { SendButton } from './SendButton';
import { SignaturePreview } from './SignaturePreview';
import { Toolbar } from './Toolbar';
import { bodyIsBlank, insertAt, splitRecipients, toggleBullets, wrapSelection, type Edit } from './text';
import { formatWhen } from '../ui/times';
import { useDraftEditor, type DraftEditor } from './useDraftEditor';
import styles from './ComposeForm.module.css';

/** The body text area's formatting, insertion and selection, kept across re-renders. */
function useBody(editor: DraftEditor) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const pending = useRef<{ start: number; end: number } | null>(null);
  useLayoutEffect(() => {
    const t = ref.current;
    const p = pending.current;
    if (!t || !p) return;
    pending.current = null;
    t.focus();
    t.setSelectionRange(p.start, p.end);
  });
  const apply = (edit: Edit) => {
    pending.current = { start: edit.start, end: edit.end };
    editor.update({ body: edit.text });
  };
  const span = () => {
    const t = ref.current;
    const text = editor.draft?.body ?? '';
    return t ? { text, start: t.selectionStart, end: t.selectionEnd } : { text, start: text.length, end: text.length };
  };
  const format = (kind: 'bold' | 'italic' | 'bullets') => {
    const { text, start, end } = span();
    apply(kind === 'bullets' ? toggleBullets(text, start, end) : wrapSelection(text, start, end, kind));
  };
  const insert = (piece: string) => {
    const { text, start, end } = span();
    apply(insertAt(text, start, end, piece));
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>, send: () => void) => {
    const command = e.ctrlKey || e.metaKey;
    if (!command || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key === 'b' || key === 'i') {
      e.preventDefault();
      format(key === 'b' ? 'bold' : 'italic');
    } else if (e.key === 'Enter') {
      e.preventDefault();
      send();
    }
  };
  return { ref, format, insert, onKeyDown };
}

/** Files dropped anywhere on the form are attached. */
function dropHandlers(editor: DraftEditor, setOver: (over: boolean) => void) {
  const hasFiles = (e: DragEvent) => [...e.dataTransfer.types].includes('Files');
  return {
    onDragOver: (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      setOver(true);
    },
    onDragLeave: () => setOver(false),
    onDrop: (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      setOver(false);
      void editor.attachDropped([...e.dataTransfer.files]);
    },
  };
}

function ErrorLine({ text }: { text: string | null }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (text) box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [text]);
  if (!text) return null;
  return (
    <div className={styles.composeError} ref={box} role="alert" data-testid="compose-error">
      {text}
    </div>
  );
}

function TemplateNote({ editor }: { editor: DraftEditor }) {
  const d = editor.draft!;
  return (
    <div className={styles.templatePanel} data-testid="template-panel">
      <Icon name="book" size={15} />
      <span className={styles.strong}>{d.templateName ?? d.templateId}</span>
      <Button variant="secondary" onClick={() => void editor.chooseTemplate(null)}>{translate('action.remove')}</Button>
    </div>
  );
}

function BottomBar({ editor, canSend, onSend, onSchedule, onDiscard, body }: {
  editor: DraftEditor;
  canSend: boolean;
  onSend: () => void;
  onSchedule: (at: number) => void;
  onDiscard: () => void;
  body: ReturnType<typeof useBody>;
}) {
  return (
    <div className={styles.row2}>
      <Toolbar editor={editor} body={body.ref} format={body.format} insert={body.insert} />
      <span className={styles.grow} />
      <span className={styles.saveStatus} data-testid="save-status">
        {editor.status === 'saving' ? translate('compose.saving') : editor.status === 'saved' ? translate('compose.draftSaved') : ''}
      </span>
      <Button variant="secondary" onClick={onDiscard} data-testid="discard">{translate('action.discard')}</Button>
      <SendButton disabled={!canSend} onSend={onSend} onSchedule={onSchedule} />
    </div>
  );
}

function RecipientRow({ label, value, onChange, testId, extra, autoFocus }: {
  label: string; value: string[]; onChange: (list: string[]) => void; testId: string; extra?: ReactNode; autoFocus?: boolean;
}) {
  // The field keeps what is typed (a trailing comma included) while the stored list is always the split.
  const [text, setText] = useState(value.join(', '));
  const joined = value.join(', ');
  useEffect(() => {
    if (splitRecipients(text).join(', ') !== joined) setText(joined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [joined]);
  return (
    <label className={styles.row}>
      <span className={styles.rowLabel}>{label}</span>
      <input className={cx(styles.bare, styles.extra)} aria-label={label} data-testid={testId} value={text} autoFocus={autoFocus} placeholder={translate('signin.addressPlaceholder')}
        onChange={(e) => {
          setText(e.target.value);
          onChange(splitRecipients(e.target.value));
        }} />
      {extra}
    </label>
  );
}

function closeCompose(flash: string | null) {
  appStore.getState().set({ mode: 'read', draftId: null, selectedId: null, flash });
}

/** The full compose form, keyed by its draft id. */
export function ComposeForm({ draftId, desk }: { draftId: string; desk: Desk }) {
  const editor = useDraftEditor(draftId);
  const body = useBody(editor);
  const [copies, setCopies] = useState(false);
  const [over, setOver] = useState(false);
  const d = editor.draft;
  const showCopies = copies || Boolean(d && (d.cc.length || d.bcc.length));

  if (!d) return <div className={styles.composeForm} data-testid="compose-form"><ErrorLine text={editor.error} /></div>;
  const canSend = !editor.sending;
  const send = (at: number | null = null) =>
    void editor.send((to, from) => {
      closeCompose(at === null ? translate('flash.sent', { to, from }) : translate('later.scheduledFlash', { to, when: formatWhen(at) }));
    }, at);
  return (
    <div className={cx(styles.composeForm2, over && styles.composeForm3On)} data-testid="compose-form" {...dropHandlers(editor, setOver)}>
      <div className={styles.row}>
        <span className={styles.rowLabel}>{translate('compose.from')}</span>
        <FromChooser editor={editor} />
      </div>
      <RecipientRow label={translate('compose.to')} value={d.to} onChange={(to) => editor.update({ to })} testId="compose-to" autoFocus={d.to.length === 0}
        extra={!showCopies ? (
          <button className={styles.composeCcbcc} type="button" onClick={() => setCopies(true)} data-testid="compose-ccbcc">{translate('compose.ccBcc')}</button>
        ) : null} />
      <ErrorLine text={editor.error} />
      {showCopies ? (
        <>
          <RecipientRow label={translate('compose.cc')} value={d.cc} onChange={(cc) => editor.update({ cc })} testId="compose-cc" />
          <RecipientRow label={translate('compose.bcc')} value={d.bcc} onChange={(bcc) => editor.update({ bcc })} testId="compose-bcc" />
        </>
      ) : null}
      <label className={styles.row}>
        <span className={styles.rowLabel}>{translate('compose.subject')}</span>
        <input className={cx(styles.bare, styles.composeSubject)} aria-label={translate('compose.subject')} data-testid="compose-subject" value={d.subject} placeholder={translate('compose.subjectPlaceholder')}
          onChange={(e) => editor.update({ subject: e.target.value })} />
      </label>
      {d.templateId ? <TemplateNote editor={editor} /> : (
        <textarea className={cx(styles.bare, styles.composeBody)} ref={body.ref} aria-label={translate('compose.bodyLabel')} data-testid="compose-body" placeholder={translate('compose.bodyPlaceholder')}
          value={d.body} autoFocus={d.to.length > 0} onChange={(e) => editor.update({ body: e.target.value })} onKeyDown={(e) => body.onKeyDown(e, () => canSend && send())} />
      )}
      <SignaturePreview draft={d} desk={desk} />
      <AttachmentList editor={editor} />
      <BottomBar editor={editor} canSend={canSend} body={body} onSend={() => send()} onSchedule={(at) => send(at)}
        onDiscard={() => void editor.discard().then(() => closeCompose(translate('flash.draftDiscarded')))} />
    </div>
  );
}

/** The reply box under a thread, keyed by its draft id. */
export function ReplyBox({ draftId, desk }: { draftId: string; desk: Desk }) {
  const editor = useDraftEditor(draftId);
  const body = useBody(editor);
  const [over, setOver] = useState(false);
  const d = editor.draft;
  const loaded = Boolean(d);
  useEffect(() => {
    const t = body.ref.current;
    if (!loaded || !t) return;
    t.focus();
    t.setSelectionRange(t.value.length, t.value.length);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded]);
  if (!d) return <ErrorLine text={editor.error} />;
  const canSend = !editor.sending && (Boolean(d.templateId) || !bodyIsBlank(d.body));
  const back = (flash: string | null) => appStore.getState().set({ mode: 'read', draftId: null, ...(flash ? { flash } : {}) });
  const send = (at: number | null = null) =>
    void editor.send((to, from) => {
      back(at === null ? translate('flash.replySent', { from }) : translate('later.scheduledFlash', { to, when: formatWhen(at) }));
    }, at);
  return (
    <section className={styles.replyBox} data-testid="reply-box" {...dropHandlers(editor, setOver)}
      style={{ border: `1.5px ${over ? 'dashed' : 'solid'} var(--c-accent)` }}>
      <header className={styles.header}>
        <Icon name="reply" size={14} />
        <span className={styles.replyTo} data-testid="reply-to">
          {translate('compose.replyTo', { name: d.to.join(', ') })}
          {d.cc.length ? translate('compose.replyCc', { cc: d.cc.join(', ') }) : ''}
        </span>
        <span className={styles.from}>{translate('compose.from')}</span>
        <FromChooser editor={editor} compact />
      </header>
      {d.templateId ? <TemplateNote editor={editor} /> : (
        <textarea className={cx(styles.bare, styles.replyBody)} ref={body.ref} aria-label={translate('action.reply')} data-testid="reply-body" placeholder={translate('compose.replyPlaceholder')} value={d.body}
          onChange={(e) => editor.update({ body: e.target.value })} onKeyDown={(e) => body.onKeyDown(e, () => canSend && send())} />
      )}
      <SignaturePreview draft={d} desk={desk} />
      <AttachmentList editor={editor} />
      <ErrorLine text={editor.error} />
      <BottomBar editor={editor} canSend={canSend} body={body} onSend={() => send()} onSchedule={(at) => send(at)}
        onDiscard={() => void editor.discard().then(() => back(null))} />
    </section>
  );
}
