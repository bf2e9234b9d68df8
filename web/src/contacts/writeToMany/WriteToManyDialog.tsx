// Write to many: one personalised email to many contacts. Who receives it and
// who is skipped (and why), the sender, the text or a published template, each
// person's preview and opening line, save as template, and the send after a
// confirmation. The Email AI panel can draft the text beside it. Its container,
// `useWriteToMany`, owns the reads and writes; this lays out the columns.
import { useRef, useState } from 'react';
import { AnimatedDrawer, Button } from '../../ui';
import type { Selection } from '../../workspace';
import { writeErrorText } from '../../workspace';
import { EmailAiPanel } from '../ai';
import { useModalDrawer } from '../useModalDrawer';
import { useDiscardGuard } from '../useDiscardGuard';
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
  const { wide, aiShown, counts, recipients } = p;
  const toggleText = aiShown ? (wide ? 'Hide Email AI' : 'Back to the preview') : 'Write it with Email AI';
  const selectionTitle = 'audienceId' in selection ? ` · audience ${title}` : '';

  return (
    <AnimatedDrawer open={open} onClose={requestClose} title={`Write to many · ${title}`} width={(wide ? 1060 : 720) / 1.4} bodyStyle={{ padding: 0 }}>
      <div ref={inside} className={styles.dialog} data-testid="write-to-many" data-wide={wide ? '' : undefined}>
        {question}
        <div className={styles.top}>
          <Button variant="secondary" icon="spark" data-testid="wtm-ai-toggle" onClick={p.toggleAi}>{toggleText}</Button>
        </div>
        <div className={styles.columns} data-ai={aiShown ? '' : undefined}>
          <ComposeColumn store={p.store} subjectRef={p.subjectRef} bodyRef={p.bodyRef} mode={p.mode} canSend={p.canSend} mailboxesLoaded={p.mailboxesLoaded} mailboxesError={p.mailboxesError} sender={p.sender} sentAs={p.sentAs}
            recipientsLoaded={recipients.data !== undefined} recipientsError={recipients.isError ? writeErrorText(recipients.error, 'Could not read who this goes to.') : null}
            peopleTotal={p.people.length} unreadable={recipients.data?.unreadable.length ?? 0} companies={p.companies} selectionTitle={selectionTitle}
            ready={counts.ready} skipped={counts.skipped} leftOut={counts.leftOut}
            templates={p.templates} templatesError={p.templatesError} templateId={p.templateId} templateError={p.templateError} usesLine={p.usesLine} writing={p.writing} writer={p.writer}
            onSender={p.chooseSender} onMode={p.switchMode} onTemplate={p.chooseTemplate}
            onFocusSubject={p.focusSubject} onFocusBody={p.focusBody} onInsert={p.insert} onWriteLines={p.writeLines} onStopWriting={p.stopWriting} />
          {wide || !aiShown ? (
            <PreviewColumn store={p.store} mode={p.mode} template={p.template} people={p.people} states={p.states} previewAt={p.previewAt} person={p.person} personValues={p.personValues}
              sender={p.sender} sentAs={p.sentAs} usesLine={p.usesLine} override={p.override} missing={counts.missing}
              noPostalAddress={p.noPostalAddress} noSender={p.noSender} workspaceError={p.workspaceError}
              onShow={p.showPerson} onToggle={p.toggle} onEditLine={p.editLine} onAnotherLine={p.anotherLine} />
          ) : null}
          {aiShown ? (
            <div className={styles.ai}>
              <EmailAiPanel selection={selection} sendable={recipients.data?.sendable ?? 0} readDraft={p.readDraft} onUse={p.useDraft} onTalk={p.onTalk} />
            </div>
          ) : null}
        </div>
        {p.error ? <p className={styles.error} data-testid="wtm-error">{p.error}</p> : null}
        {p.result ? <SendResult result={p.result} /> : null}
        <WtmFooter page={p} />
      </div>
    </AnimatedDrawer>
  );
}
