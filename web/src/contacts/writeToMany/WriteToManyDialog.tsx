// Write to many: one personalised email to many contacts. Who receives it and
// who is skipped (and why), the sender, the text or a published template, each
// person's preview and opening line, save as template, and the send after a
// confirmation. The Email AI panel can draft the text beside it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { engineApi } from '../../bridge/engineApi';
import { useApp } from '../../frame/appStore';
import { AnimatedDrawer, Button } from '../../ui';
import { afterNextPaint } from '../../shared/afterNextPaint';
import {
  acceptedWrite,
  accountApi,
  personalisedApi,
  workspaceTemplatesApi,
  type Recipient,
  type Selection,
} from '../../workspace';
import { bodyToBlocks, defaultManyBody, defaultManySubject, type MergeValues } from '../../workspace/mergeFields';
import { writeOpeningLine } from '../../workspace/ai';
import { EmailAiPanel, useLatestAbort, useOpeningLineWriter } from '../ai';
import { insertAtSelection } from './MergeFieldPicker';
import { usePermissionReason, useWorkspaceUser } from '../workspaceUser';
import {
  checkedTexts,
  chooseSender,
  effectiveValues,
  lineTargets,
  missingSummary,
  openingLinesToSend,
  peopleCount,
  recipientStateFor,
  runPool,
  saveBlockedReason,
  sendBlockedReason,
  senderName,
  shapeKeeper,
  suggestedTemplateName,
  textShape,
  type WtmMode,
} from './writeToMany';
import { useModalDrawer } from '../useModalDrawer';
import { useDiscardGuard } from '../useDiscardGuard';
import { useWriteKey } from '../useWriteKey';
import { ComposeColumn } from './ComposeColumn';
import { PreviewColumn } from './PreviewColumn';
import { SendResult } from './SendResult';
import { readyTemplate, wtmChoicesReducer, wtmChoicesStart } from './wtmChoices';
import { createDraftStore } from './draftText';
import { sendFlowReducer, sendFlowStart } from './sendFlow';
import styles from './WriteToManyDialog.module.css';

interface WriteToManyDialogProps {
  open: boolean;
  onClose: () => void;
  selection: Selection;
  title: string;
}

function useWide(): boolean {
  const query = '(min-width: 1280px)';
  const [wide, setWide] = useState(() => window.matchMedia(query).matches);
  useEffect(() => {
    const list = window.matchMedia(query);
    const onChange = () => setWide(list.matches);
    list.addEventListener('change', onChange);
    return () => list.removeEventListener('change', onChange);
  }, []);
  return wide;
}

function errorText(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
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
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const user = useWorkspaceUser();
  const sendPermission = usePermissionReason('send:email', 'send email');
  const templatePermission = usePermissionReason('manage:templates', 'save a template');
  const wide = useWide();
  const selectionKey = JSON.stringify(selection);

  const [chosen, choose] = useReducer(wtmChoicesReducer, wtmChoicesStart);
  const { mode, templatesWanted, pick, previewId, recipients: choices } = chosen;
  const { excluded, overrides } = choices;
  const template = readyTemplate(pick);
  const templateId = pick.phase === 'none' ? '' : pick.id;
  const templateError = pick.phase === 'failed' ? pick.error : null;
  const [flow, dispatch] = useReducer(sendFlowReducer, sendFlowStart);
  const writeKey = useWriteKey();
  const result = flow.send.phase === 'sent' ? flow.send.result : null;
  const confirming = flow.send.phase === 'confirming';
  const questionShown = useRef(false);
  useEffect(() => {
    if (!confirming) return;
    let live = true;
    void afterNextPaint().then(() => {
      if (live) questionShown.current = true;
    });
    return () => {
      live = false;
    };
  }, [confirming]);
  const sending = flow.send.phase === 'sending';
  const saved = flow.save.phase === 'saved' ? flow.save : null;
  const nameForm = flow.save.phase === 'naming' || flow.save.phase === 'saving' ? flow.save.name : null;
  const savingTemplate = flow.save.phase === 'saving';
  const error = flow.error;
  const [writing, setWriting] = useState<{ done: number; total: number } | null>(null);
  const [aiShown, setAiShown] = useState(true);
  const lastField = useRef<'subject' | 'body'>('body');
  const subjectRef = useRef<HTMLInputElement>(null);
  const bodyRef = useRef<HTMLTextAreaElement>(null);
  const writeAbort = useRef<AbortController | null>(null);
  const nextTemplateSignal = useLatestAbort();
  const inside = useRef<HTMLDivElement>(null);
  const chatted = useRef(false);
  const onTalk = useCallback(() => {
    chatted.current = true;
  }, []);
  // Asked when closing would lose an edited subject or body or the AI chat; after a send nothing is lost.
  const { requestClose, question } = useDiscardGuard(
    () => flow.send.phase !== 'sent' && (store.own('subject') !== null || store.own('body') !== null || chatted.current),
    onClose, 'this email',
  );
  useModalDrawer(inside, open, requestClose, `Write to many · ${title}`);

  // Closing stops a running write of opening lines.
  useEffect(() => {
    if (!open) return;
    return () => {
      writeAbort.current?.abort();
      writeAbort.current = null;
    };
  }, [open]);

  useEffect(() => {
    if (!wide) setAiShown(false);
  }, [wide]);

  const recipients = useQuery({
    queryKey: ['wsWtmRecipients', accountId, selectionKey],
    queryFn: ({ signal }) => personalisedApi.recipients(selection, { signal }),
    enabled: open,
    staleTime: 0,
    gcTime: 0,
    retry: false,
  });
  const mailboxes = useQuery({
    queryKey: ['wsMailboxes', accountId],
    queryFn: ({ signal }) => accountApi.mailboxes(false, { signal }).catch(() => []),
    enabled: open,
  });
  const workspace = useQuery({
    queryKey: ['wsWorkspace', accountId],
    queryFn: ({ signal }) => accountApi.workspace({ signal }).catch(() => null),
    enabled: open,
  });
  const templates = useQuery({
    queryKey: ['wsPublishedTemplates', accountId],
    queryFn: ({ signal }) => workspaceTemplatesApi.list(null, { signal }).then((l) => l.filter((t) => t.status === 'published')).catch(() => []),
    enabled: open && templatesWanted,
  });

  const people: Recipient[] = useMemo(() => recipients.data?.recipients ?? [], [recipients.data]);
  // The text lives in its own store: a key repaints the field and the one preview, and this form
  // draws again only when the shape of the text (its fields, whether it is blank) changes.
  const defaultSubject = mode === 'template' ? template?.subject ?? '' : defaultManySubject;
  const defaultBody = defaultManyBody(user?.name, workspace.data?.name);
  const [store] = useState(() => createDraftStore({ subject: defaultSubject, body: defaultBody }));
  useLayoutEffect(() => store.setDefaults({ subject: defaultSubject, body: defaultBody }), [store, defaultSubject, defaultBody]);
  const templateHtml = template?.html ?? null;
  const [keepShape] = useState(shapeKeeper);
  const shape = useSyncExternalStore(store.subscribe, () => {
    const t = store.texts();
    return keepShape(textShape(mode, t.subject, t.body, templateHtml));
  });
  const { unknown, usesLine } = shape;
  // Everyone's state hangs on the fields the texts need, not on the texts: typing words that add no
  // field leaves every state (and so the list of hundreds of rows) as it was.
  const states = useMemo(() => people.map((r) => recipientStateFor(r, choices, shape.needed)), [people, choices, shape]);
  const { ready, skipped, leftOut, missing } = useMemo(() => ({
    ready: states.filter((s) => s.state === 'ready').length,
    skipped: states.filter((s) => s.state === 'skip').length,
    leftOut: states.filter((s) => s.state === 'out').length,
    missing: missingSummary(states),
  }), [states]);
  const companies = useMemo(() => new Set(people.map((r) => r.company?.id).filter(Boolean)).size, [people]);
  const canSend = (mailboxes.data ?? []).filter((m) => !m.archived && m.canSend);
  const sender = chooseSender(mailboxes.data ?? null, chosen.sender, user?.email ?? null);
  const accounts = useQuery({ queryKey: ['accounts'], queryFn: engineApi.accounts, enabled: open });
  const sentAs = senderName(sender, accounts.data ?? [], user);
  const writer = useOpeningLineWriter(open && usesLine);

  const previewAt = Math.max(0, previewId ? people.findIndex((r) => r.contactId === previewId) : people.findIndex((r) => r.sendable));
  const person = people[previewAt] ?? null;
  const personValues: MergeValues | undefined = useMemo(() => (person ? effectiveValues(person, choices) : undefined), [person, choices]);
  const readDraft = useCallback(() => (mode === 'write' ? store.texts() : { subject: '', body: '' }), [mode, store]);

  // A change of what would be sent voids what was said about the last send; a key only dispatches
  // when there is something to void, so typing draws nothing more.
  useEffect(() => dispatch({ type: 'changed' }), [sender, mode, template, choices]);
  useEffect(() => store.subscribe(() => {
    if (sendFlowReducer(flow, { type: 'changed' }) !== flow) dispatch({ type: 'changed' });
  }), [store, flow]);

  const blocked = sendBlockedReason({
    permission: sendPermission,
    recipientsLoaded: recipients.data !== undefined,
    mailboxesLoaded: mailboxes.data !== undefined,
    canSendCount: canSend.length,
    workspaceLoaded: workspace.data !== undefined && workspace.data !== null,
    postalAddress: workspace.data?.postalAddress,
    mode,
    templateChosen: template !== null,
    written: shape.written,
    unknown,
    ready,
    writingLines: writing !== null,
    sender,
  });
  const saveBlocked = saveBlockedReason(templatePermission, mode, shape.written, unknown);

  const switchMode = (m: WtmMode) => {
    choose({ type: 'mode', mode: m });
    store.write('subject', null);
  };

  const chooseTemplate = async (id: string) => {
    choose({ type: 'pick', id });
    store.write('subject', null);
    if (!id) return;
    const signal = nextTemplateSignal();
    try {
      const [detail, html] = await Promise.all([workspaceTemplatesApi.get(id, { signal }), workspaceTemplatesApi.html(id, { signal })]);
      choose({ type: 'picked', id, subject: typeof detail.subject === 'string' ? detail.subject : '', html });
    } catch {
      if (!signal.aborted) choose({ type: 'pickFailed', id });
    }
  };

  const insert = useCallback((text: string, select: [number, number] | null) => {
    const target = lastField.current === 'subject' ? subjectRef.current : bodyRef.current;
    if (!target) return;
    store.write(lastField.current, insertAtSelection(target, text, select));
  }, [store]);

  const writeLines = async () => {
    const targets = lineTargets(people, choices);
    if (targets.length === 0) return;
    writeAbort.current?.abort();
    const controller = new AbortController();
    writeAbort.current = controller;
    let done = 0;
    setWriting({ done: 0, total: targets.length });
    await runPool(targets, 2, controller.signal, async (r) => {
      try {
        const line = await writeOpeningLine(writer.writer, r.company!.id, { contactId: r.contactId, avoid: [] }, controller.signal);
        if (!controller.signal.aborted) choose({ type: 'aiLine', id: r.contactId, text: line });
      } catch {
        // that person keeps the line they had
      }
      done += 1;
      if (!controller.signal.aborted) setWriting({ done, total: targets.length });
    });
    if (writeAbort.current === controller) {
      writeAbort.current = null;
      setWriting(null);
    }
  };

  const stopWriting = () => {
    writeAbort.current?.abort();
    writeAbort.current = null;
    setWriting(null);
  };

  /**
   * A click counts as the confirming one only once the question has been painted, and never as the
   * second click of a double click: the click that asked must not also answer.
   */
  const send = async (clicks: number) => {
    const { subject, body } = store.texts();
    const now = textShape(mode, subject, body, templateHtml);
    if (blocked || !sender || sending || now.unknown.length > 0) return;
    if (!confirming) {
      questionShown.current = false;
      dispatch({ type: 'confirm' });
      return;
    }
    if (!questionShown.current || clicks > 1) return;
    dispatch({ type: 'sending' });
    try {
      const lines = openingLinesToSend(people, choices, mode, checkedTexts(mode, subject, body, templateHtml));
      const send = {
        selection,
        from: sender,
        content: mode === 'template' ? { templateId: template!.id, subject: store.own('subject') } : { subject, body },
        openingLines: lines,
        excludeContactIds: [...excluded],
      };
      const answer = await personalisedApi.send(send, { idempotencyKey: writeKey(send) });
      dispatch({ type: 'sent', result: answer });
    } catch (e) {
      // The service took the send even when its answer does not read: it is sent, never offered again.
      if (acceptedWrite(e)) return dispatch({ type: 'sent', result: { queued: [], skipped: [], unreadAnswer: true } });
      dispatch({ type: 'sendFailed', error: errorText(e, 'Could not send. Try again.') });
    }
  };

  const saveTemplate = async () => {
    const { subject, body } = store.texts();
    const name = (nameForm ?? '').trim().slice(0, 120);
    if (!name || savingTemplate) return;
    dispatch({ type: 'saving' });
    try {
      const made = await workspaceTemplatesApi.create({ name, subject: subject.replace(/\s+/g, ' ').trim(), blocks: bodyToBlocks(body) });
      const published = await workspaceTemplatesApi.publish(made.id).then(() => true, () => false);
      void client.invalidateQueries({ queryKey: ['wsPublishedTemplates', accountId] });
      dispatch({ type: 'saved', id: made.id, published });
    } catch (e) {
      dispatch({ type: 'saveFailed', error: errorText(e, 'Could not save the template. Try again.') });
    }
  };

  const useDraft = useCallback((d: { subject: string; body: string }) => {
    choose({ type: 'mode', mode: 'write' });
    store.write('subject', d.subject);
    store.write('body', d.body);
    if (!wide) setAiShown(false);
  }, [wide, store]);

  const toggle = useCallback((id: string) => choose({ type: 'toggle', id }), []);
  const showPerson = useCallback((id: string | null) => choose({ type: 'preview', id }), []);
  const editLine = (id: string, text: string) => choose({ type: 'editLine', id, text });
  const anotherLine = (id: string) => choose({ type: 'anotherLine', id });

  const focusSubject = useCallback(() => { lastField.current = 'subject'; }, []);
  const focusBody = useCallback(() => { lastField.current = 'body'; }, []);
  const toggleText = aiShown ? (wide ? 'Hide Email AI' : 'Back to the preview') : 'Write it with Email AI';
  const showPreview = wide || !aiShown;
  const showAi = aiShown;
  const selectionTitle = 'audienceId' in selection ? ` · audience ${title}` : '';

  const composeColumn = (
    <ComposeColumn store={store} subjectRef={subjectRef} bodyRef={bodyRef} mode={mode} canSend={canSend} mailboxesLoaded={mailboxes.data !== undefined} sender={sender} sentAs={sentAs}
      recipientsLoaded={recipients.data !== undefined} recipientsError={recipients.isError ? errorText(recipients.error, 'Could not read who this goes to.') : null}
      peopleTotal={people.length} unreadable={recipients.data?.unreadable.length ?? 0} companies={companies} selectionTitle={selectionTitle} ready={ready} skipped={skipped} leftOut={leftOut}
      templates={templates.data} templateId={templateId} templateError={templateError} usesLine={usesLine} writing={writing} writer={writer}
      onSender={(address) => choose({ type: 'sender', address })} onMode={switchMode} onTemplate={(id) => void chooseTemplate(id)}
      onFocusSubject={focusSubject} onFocusBody={focusBody} onInsert={insert} onWriteLines={() => void writeLines()} onStopWriting={stopWriting} />
  );

  const previewColumn = (
    <PreviewColumn store={store} mode={mode} template={template} people={people} states={states} previewAt={previewAt} person={person} personValues={personValues}
      sender={sender} sentAs={sentAs} usesLine={usesLine} override={person ? overrides[person.contactId] : undefined} missing={missing}
      noPostalAddress={!!workspace.data && !workspace.data.postalAddress?.trim()} noSender={mailboxes.data !== undefined && canSend.length === 0}
      onShow={showPerson} onToggle={toggle} onEditLine={editLine} onAnotherLine={anotherLine} />
  );

  return (
    <AnimatedDrawer open={open} onClose={requestClose} title={`Write to many · ${title}`} width={(wide ? 1060 : 720) / 1.4} bodyStyle={{ padding: 0 }}>
      <div ref={inside} className={styles.dialog} data-testid="write-to-many" data-wide={wide ? '' : undefined}>
        {question}
        <div className={styles.top}>
          <Button variant="secondary" icon="spark" data-testid="wtm-ai-toggle" onClick={() => setAiShown((v) => !v)}>{toggleText}</Button>
        </div>
        <div className={styles.columns} data-ai={showAi ? '' : undefined}>
          {composeColumn}
          {showPreview ? previewColumn : null}
          {showAi ? (
            <div className={styles.ai}>
              <EmailAiPanel selection={selection} sendable={recipients.data?.sendable ?? 0}
                readDraft={readDraft} onUse={useDraft} onTalk={onTalk} />
            </div>
          ) : null}
        </div>
        {error ? <p className={styles.error} data-testid="wtm-error">{error}</p> : null}
        {result ? <SendResult result={result} /> : null}
        <div className={styles.footer}>
          {saved ? (
            <span className={styles.hint} data-testid="wtm-saved-template">
              {saved.published ? 'Saved and published to Templates — it is under Use a template now.' : 'Saved to Templates as a draft (publishing failed) — publish it there to use it.'}{' '}
              <a href={`/templates/${encodeURIComponent(saved.id)}`}>Open in the designer</a>
            </span>
          ) : null}
          {nameForm !== null ? (
            <span className={styles.row} data-testid="wtm-save-template-form">
              <label htmlFor="wtm-template-name" className={styles.label}>Template name</label>
              <input id="wtm-template-name" className={`ornevo-input ${styles.input}`} maxLength={120} autoFocus value={nameForm} onChange={(e) => dispatch({ type: 'name', name: e.target.value })}
                onKeyDown={(e) => { if (e.key === 'Enter') void saveTemplate(); }} />
              <Button variant="secondary" onClick={() => dispatch({ type: 'cancelName' })}>Cancel</Button>
              <Button data-testid="wtm-save-template-confirm" disabled={!nameForm.trim() || savingTemplate} onClick={() => void saveTemplate()}>{savingTemplate ? 'Saving…' : 'Save'}</Button>
            </span>
          ) : !confirming ? (
            <Button variant="secondary" data-testid="wtm-save-template" disabled={saveBlocked !== null} disabledReason={saveBlocked}
              onClick={() => dispatch({ type: 'name', name: suggestedTemplateName(store.texts().subject) })}>Save as template</Button>
          ) : null}
          <span className={styles.spacer} />
          {confirming ? (
            <>
              <span data-testid="wtm-confirm">{ready === 1 ? `${ready} email goes out now.` : `${ready} separate emails go out now.`}</span>
              <Button variant="secondary" onClick={() => dispatch({ type: 'cancelConfirm' })}>Cancel</Button>
            </>
          ) : null}
          <Button icon="send" data-testid="wtm-send" disabled={blocked !== null || sending || result !== null} disabledReason={blocked} onClick={(e) => void send(e.detail)}>
            {result ? 'Sent' : sending ? 'Sending…' : confirming ? `Yes, send ${ready}` : `Send to ${peopleCount(ready)}`}
          </Button>
        </div>
      </div>
    </AnimatedDrawer>
  );
}
