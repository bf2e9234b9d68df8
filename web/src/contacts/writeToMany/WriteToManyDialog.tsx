// Write to many: one personalised email to many contacts. Who receives it and
// who is skipped (and why), the sender, the text or a published template, each
// person's preview and opening line, save as template, and the send after a
// confirmation. The Email AI panel can draft the text beside it. Its container,
// `useWriteToMany`, puts together the hooks that own the reads and writes; this
// lays out the columns, each given the few values it draws.
import { useRef, useState } from 'react';
import { AnimatedDrawer, Button, useDiscardGuard } from '../../ui';
import type { Selection } from '../../workspace';
import { EmailAiPanel } from '../ai';
import { useModalDrawer } from '../useModalDrawer';
import { ComposeColumn } from './ComposeColumn';
import { PreviewColumn } from './PreviewColumn';
import { SendResult } from './SendResult';
import { useWriteToMany } from './useWriteToMany';
import { WtmFooter } from './WtmFooter';
import styles from './WriteToManyDialog.module.css';

interface WriteToManyDialogProps {
  open: boolean;
  onClose: () => void;
  selection: Selection;
  title: string;
}

/**
 * Every open, and every change of who it is for, starts afresh: the form below is mounted anew
 * (its key), so no field can outlive the selection it was written for.
 */
export function WriteToManyDialog(props: WriteToManyDialogProps) {
  const [openings, setOpenings] = useState(props.open ? 1 : 0);
  const [wasOpen, setWasOpen] = useState(props.open);
  if (props.open !== wasOpen) {
    setWasOpen(props.open);
    if (props.open) setOpenings((n) => n + 1);
  }
  return <WriteToManyForm key={`${openings}:${JSON.stringify(props.selection)}`} {...props} />;
}

function WriteToManyForm({ open, onClose, selection, title }: WriteToManyDialogProps) {
  const p = useWriteToMany(open, selection);
  const inside = useRef<HTMLDivElement>(null);
  const { requestClose, question } = useDiscardGuard(p.unsaved, onClose, 'this email');
  useModalDrawer(inside, open, requestClose, `Write to many · ${title}`);
  const { layout: { wide, aiShown, toggleAi }, addressing: a, draft, recipients: r, templates: t, lines, send } = p;
  const toggleText = aiShown ? (wide ? 'Hide Email AI' : 'Back to the preview') : 'Write it with Email AI';
  const selectionTitle = 'audienceId' in selection ? ` · audience ${title}` : '';

  return (
    <AnimatedDrawer open={open} onClose={requestClose} title={`Write to many · ${title}`} width={(wide ? 1060 : 720) / 1.4} bodyStyle={{ padding: 0 }}>
      <div ref={inside} className={styles.dialog} data-testid="write-to-many" data-wide={wide ? '' : undefined}>
        {question}
        <div className={styles.top}>
          <Button variant="secondary" icon="spark" data-testid="wtm-ai-toggle" onClick={toggleAi}>{toggleText}</Button>
        </div>
        <div className={styles.columns} data-ai={aiShown ? '' : undefined}>
          <ComposeColumn store={draft.store} subjectRef={draft.subjectRef} bodyRef={draft.bodyRef} mode={p.mode}
            canSend={a.canSend} mailboxesLoaded={a.mailboxesLoaded} mailboxesError={a.mailboxesError} sender={a.sender} sentAs={a.sentAs}
            recipientsLoaded={r.loaded} recipientsError={r.error} peopleTotal={r.people.length} unreadable={r.unreadable} companies={r.companies} selectionTitle={selectionTitle}
            ready={r.counts.ready} skipped={r.counts.skipped} leftOut={r.counts.leftOut}
            templates={t.templates} templatesError={t.templatesError} templateId={t.templateId} templateError={t.templateError}
            usesLine={draft.shape.usesLine} writing={lines.writing} writer={lines.writer}
            onSender={p.chooseSender} onMode={t.switchMode} onTemplate={t.chooseTemplate}
            onFocusSubject={draft.focusSubject} onFocusBody={draft.focusBody} onInsert={draft.insert} onWriteLines={lines.writeLines} onStopWriting={lines.stopWriting} />
          {wide || !aiShown ? (
            <PreviewColumn store={draft.store} mode={p.mode} template={p.template} people={r.people} states={r.states} previewAt={r.previewAt} person={r.person} personValues={r.personValues}
              sender={a.sender} sentAs={a.sentAs} usesLine={draft.shape.usesLine} override={r.override} missing={r.counts.missing}
              noPostalAddress={a.noPostalAddress} noSender={a.noSender} workspaceError={a.workspaceError}
              onShow={p.showPerson} onToggle={p.toggle} onEditLine={p.editLine} onAnotherLine={p.anotherLine} />
          ) : null}
          {aiShown ? (
            <div className={styles.ai}>
              <EmailAiPanel selection={selection} sendable={r.sendable} readDraft={draft.readDraft} onUse={p.useDraft} onTalk={draft.onTalk} />
            </div>
          ) : null}
        </div>
        {send.error ? <p className={styles.error} data-testid="wtm-error">{send.error}</p> : null}
        {send.result ? <SendResult result={send.result} /> : null}
        <WtmFooter {...send.footer} />
      </div>
    </AnimatedDrawer>
  );
}
