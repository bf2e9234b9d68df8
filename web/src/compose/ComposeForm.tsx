// The two compose forms on one editor: the full form, which takes the reading
// pane's place, and the inline reply box under a thread.
import { useEffect, useId, useRef, useState } from 'react';
import { translate } from '../catalog/catalog';
import type { Desk } from '../frame/desk';
import { cx } from '../ui';
import { AttachmentList } from './AttachmentList';
import { FromChooser } from './FromChooser';
import { SignaturePreview } from './SignaturePreview';
import { formatWhen } from '../ui/times';
import { useDraftEditor } from './useDraftEditor';
import styles from './ComposeForm.module.css';
import { useBody } from './useBody';
import { dropHandlers } from './dropHandlers';
import { closeCompose } from './closeCompose';
import { ErrorLine } from './ErrorLine';
import { TemplatePanel } from './TemplatePanel';
import { TemplatePicker } from './TemplatePicker';
import { useTemplatesOffered } from './useTemplatesOffered';
import { BottomBar } from './BottomBar';
import { RecipientRow } from './RecipientRow';

/** The full compose form, keyed by its draft id. */
export function ComposeForm({ draftId, desk }: { draftId: string; desk: Desk }) {
  const editor = useDraftEditor(draftId);
  const body = useBody(editor);
  const [copies, setCopies] = useState(false);
  const [over, setOver] = useState(false);
  const [picking, setPicking] = useState(false);
  const d = editor.draft;
  const templatesOffered = useTemplatesOffered(d?.accountId);
  const showCopies = copies || Boolean(d && (d.cc.length || d.bcc.length));
  const toField = useRef<HTMLInputElement>(null);
  const errorId = useId();
  // Focus is placed once, when the draft first shows (To when it has none,
  // else the body); a later re-render, reload or autosave never moves it.
  const placed = useRef(false);
  const ready = d !== null;
  useEffect(() => {
    if (!ready || placed.current) return;
    placed.current = true;
    const draft = editor.draft;
    (draft && draft.to.length > 0 ? body.ref.current : toField.current)?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, when the draft is first there: the draft is read for where the focus starts
  }, [ready]);

  if (!d) return <div className={styles.composeForm} data-testid="compose-form"><ErrorLine text={editor.error} /></div>;
  const canSend = !editor.sending;
  const send = (at: number | null = null) =>
    void editor.send((to, from) => {
      closeCompose(at === null ? translate('flash.sent', { to, from }) : translate('later.scheduledFlash', { to, when: formatWhen(at) }));
    }, at);
  return (
    <div className={cx(styles.composeForm2, over && styles.composeForm3On)} data-testid="compose-form" {...dropHandlers(editor, setOver)}
      onKeyDown={(e) => {
        // Ctrl+Enter sends from any field of the form (the body handles its own
        // first), so a bad address is reported the same way wherever it is pressed.
        // Keys from the form's dialogs (portals, outside its markup) are theirs.
        if (e.defaultPrevented || e.key !== 'Enter' || !(e.ctrlKey || e.metaKey) || e.altKey) return;
        if (!(e.target instanceof Node) || !e.currentTarget.contains(e.target)) return;
        e.preventDefault();
        if (canSend) send();
      }}>
      <div className={styles.row}>
        <span className={styles.rowLabel}>{translate('compose.from')}</span>
        <FromChooser editor={editor} />
      </div>
      <RecipientRow label={translate('compose.to')} value={d.to} onChange={(to) => editor.update({ to })} testId="compose-to" inputRef={toField}
        errorId={editor.recipientsInvalid ? errorId : undefined}
        extra={!showCopies ? (
          // Out of the Tab order: Tab goes from To to Subject, so a key typed after it never opens the copies.
          <button className={styles.composeCcbcc} type="button" tabIndex={-1} onClick={() => setCopies(true)} data-testid="compose-ccbcc">{translate('compose.ccBcc')}</button>
        ) : null} />
      <ErrorLine text={editor.error} id={errorId} />
      {showCopies ? (
        <>
          <RecipientRow label={translate('compose.cc')} value={d.cc} onChange={(cc) => editor.update({ cc })} testId="compose-cc" autoFocus={copies && !d.cc.length} />
          <RecipientRow label={translate('compose.bcc')} value={d.bcc} onChange={(bcc) => editor.update({ bcc })} testId="compose-bcc" />
        </>
      ) : null}
      <label className={styles.row}>
        <span className={styles.rowLabel}>{translate('compose.subject')}</span>
        <input className={cx(styles.bare, styles.composeSubject)} aria-label={translate('compose.subject')} data-testid="compose-subject" value={d.subject} placeholder={translate('compose.subjectPlaceholder')}
          onChange={(e) => editor.update({ subject: e.target.value })} />
      </label>
      {d.templateId ? <TemplatePanel editor={editor} desk={desk} onChange={() => setPicking(true)} /> : (
        <textarea className={cx(styles.bare, styles.composeBody)} ref={body.ref} aria-label={translate('compose.bodyLabel')} data-testid="compose-body" placeholder={translate('compose.bodyPlaceholder')}
          value={d.body} onChange={(e) => editor.update({ body: e.target.value })} onKeyDown={(e) => body.onKeyDown(e, () => canSend && send())} />
      )}
      <SignaturePreview draft={d} desk={desk} />
      <AttachmentList editor={editor} />
      <TemplatePicker accountId={d.accountId} address={d.fromAddress ?? ''} open={picking} onClose={() => setPicking(false)}
        onPick={(id) => void editor.chooseTemplate(id)} />
      <BottomBar editor={editor} canSend={canSend} body={body} onUseTemplate={templatesOffered ? () => setPicking(true) : undefined} onSend={() => send()} onSchedule={(at) => send(at)}
        onDiscard={() => void editor.discard().then(() => closeCompose(translate('flash.draftDiscarded')))} />
    </div>
  );
}

