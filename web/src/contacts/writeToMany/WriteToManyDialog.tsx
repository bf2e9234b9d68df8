// Write to many: one personalised email to many contacts. Who receives it and
// who is skipped (and why), the sender, the text or a published template, each
// person's preview and opening line, save as template, and the send after a
// confirmation. The Email AI panel can draft the text beside it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { engineApi } from '../../bridge/engineApi';
import { useApp } from '../../frame/appStore';
import { AnimatedDrawer, Badge, Button } from '../../ui';
import {
  accountApi,
  personalisedApi,
  workspaceTemplatesApi,
  type Recipient,
  type Selection,
} from '../../workspace';
import { bodyToBlocks, defaultManyBody, defaultManySubject, templatePreviewHtml, type MergeValues } from '../../workspace/mergeFields';
import { writeOpeningLine } from '../../workspace/ai';
import { EmailAiPanel, useLatestAbort, useOpeningLineWriter } from '../ai';
import { MergeFieldPicker, insertAtSelection } from './MergeFieldPicker';
import { PersonLine } from './PersonLine';
import { TemplatePreviewFrame } from './TemplatePreviewFrame';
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
  shapeKey,
  suggestedTemplateName,
  textShape,
  type TextShape,
  type WtmMode,
} from './writeToMany';
import { useModalDrawer } from '../useModalDrawer';
import { RecipientList } from './RecipientList';
import { SendResult } from './SendResult';
import { readyTemplate, wtmChoicesReducer, wtmChoicesStart } from './wtmChoices';
import { createDraftStore } from './draftText';
import { DraftPreview } from './DraftPreview';
import { DraftTextField } from './DraftTextField';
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
  const result = flow.send.phase === 'sent' ? flow.send.result : null;
  const confirming = flow.send.phase === 'confirming';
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
  useModalDrawer(inside, open, onClose, `Write to many · ${title}`);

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
  const shapeNow = useSyncExternalStore(store.subscribe, () => {
    const t = store.texts();
    return shapeKey(textShape(mode, t.subject, t.body, templateHtml));
  });
  const shape = useMemo(() => JSON.parse(shapeNow) as TextShape, [shapeNow]);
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

  const send = async () => {
    const { subject, body } = store.texts();
    const now = textShape(mode, subject, body, templateHtml);
    if (blocked || !sender || sending || now.unknown.length > 0) return;
    if (!confirming) {
      dispatch({ type: 'confirm' });
      return;
    }
    dispatch({ type: 'sending' });
    try {
      const lines = openingLinesToSend(people, choices, mode, checkedTexts(mode, subject, body, templateHtml));
      const answer = await personalisedApi.send({
        selection,
        from: sender,
        content: mode === 'template' ? { templateId: template!.id, subject: store.own('subject') } : { subject, body },
        openingLines: lines,
        excludeContactIds: [...excluded],
      });
      dispatch({ type: 'sent', result: answer });
    } catch (e) {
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
    <div className={styles.compose}>
      {canSend.length > 0 ? (
        <div className={styles.field}>
          <label htmlFor="wtm-from" className={styles.label}>From</label>
          <select id="wtm-from" className={`ornevo-input ${styles.input}`} value={sender ?? ''} onChange={(e) => choose({ type: 'sender', address: e.target.value })}>
            {canSend.map((m) => <option key={m.address} value={m.address}>{m.address}</option>)}
          </select>
          {sentAs ? <span className={styles.hint} data-testid="wtm-sent-as">{`Sent as ${sentAs}.`}</span> : null}
        </div>
      ) : (
        <div className={styles.field}>
          <span className={styles.label}>From</span>
          {mailboxes.data === undefined ? <span className={styles.hint}>Loading your addresses…</span> : (
            <span className={styles.hint}>None of your addresses can send yet. <a href="/inbox">Open Inbox</a></span>
          )}
        </div>
      )}
      <div className={styles.summary} data-testid="wtm-summary">
        {recipients.isError ? (
          <span className={styles.error}>{errorText(recipients.error, 'Could not read who this goes to.')}</span>
        ) : recipients.data === undefined ? (
          <span className={styles.hint}>Reading who this goes to…</span>
        ) : (
          <>
            <span>Send to </span>
            <strong>{peopleCount(people.length)}</strong>
            <span>{` at ${companies} ${companies === 1 ? 'company' : 'companies'}${selectionTitle}`}</span>
            <span className={styles.badges}>
              <Badge kind="green">{`${ready} ready`}</Badge>
              {skipped > 0 ? <Badge kind="amber">{`${skipped} skipped`}</Badge> : null}
              {leftOut > 0 ? <Badge kind="gray">{`${leftOut} left out`}</Badge> : null}
            </span>
          </>
        )}
      </div>
      <div className={styles.tabs} role="tablist" aria-label="What to send">
        {(['write', 'template'] as const).map((m) => (
          <button key={m} type="button" role="tab" aria-selected={mode === m} className={styles.tab} data-testid={`wtm-mode-${m}`} onClick={() => switchMode(m)}>
            {m === 'write' ? 'Write' : 'Use a template'}
          </button>
        ))}
      </div>
      {mode === 'template' ? (
        <div className={styles.field}>
          <label htmlFor="wtm-template" className={styles.label}>Template</label>
          <select id="wtm-template" className={`ornevo-input ${styles.input}`} value={templateId} onChange={(e) => void chooseTemplate(e.target.value)}>
            <option value="">{templates.data === undefined ? 'Loading…' : 'Pick a published template'}</option>
            {(templates.data ?? []).map((t) => <option key={t.id} value={t.id}>{t.name}</option>)}
          </select>
          <span className={styles.hint}>
            {templates.data !== undefined && templates.data.length === 0
              ? 'No published templates yet. Publish one under Templates, or write the email here.'
              : 'Its {{company.*}} and {{contact.*}} fields are filled for each person, like the text.'}
          </span>
          {templateError ? <span className={styles.error}>{templateError}</span> : null}
        </div>
      ) : null}
      <div className={styles.field}>
        <label htmlFor="wtm-subject" className={styles.label}>Subject</label>
        <DraftTextField id="wtm-subject" store={store} field="subject" fieldRef={subjectRef} className={`ornevo-input ${styles.input}`} onFocus={focusSubject} />
      </div>
      {mode === 'write' ? (
        <div className={styles.field}>
          <label htmlFor="wtm-body" className={styles.label}>Email</label>
          <DraftTextField multiline id="wtm-body" store={store} field="body" fieldRef={bodyRef} className={`ornevo-input ${styles.input} ${styles.body}`} rows={12}
            onFocus={focusBody} />
          <span className={styles.hint}>
            Write <code>{'{{company.city|your city}}'}</code> to give anyone without a value a fallback — otherwise they are skipped. Ornevo adds
            your postal address and an unsubscribe link to every copy.
          </span>
        </div>
      ) : null}
      <MergeFieldPicker testId="wtm-fields" label="Insert a field" onInsert={insert}
        hint="Goes where your cursor was, with a fallback for anyone without a value — it is selected, so type to change it" />
      {usesLine ? (
        <div className={styles.lines} data-testid="wtm-opening-lines">
          <span className={styles.label}>Opening lines</span>
          <span className={styles.hint}>{'{{ai.opening_line}} is one sentence per company. By default it is written from each company’s profile; check them in the preview.'}</span>
          {writing ? (
            <span className={styles.row}>
              <span data-testid="wtm-writing">{`Writing ${writing.done} of ${writing.total}…`}</span>
              <Button variant="secondary" onClick={stopWriting}>Stop</Button>
            </span>
          ) : writer.writer.kind === 'server' || writer.writer.kind === 'bridge' ? (
            <Button variant="secondary" icon="spark" data-testid="wtm-write-lines" onClick={() => void writeLines()}>Write them with AI for everyone</Button>
          ) : writer.writer.kind === 'none' ? (
            <button type="button" className={styles.link} data-testid="wtm-connect-ai" disabled={writer.connecting} onClick={writer.connect}>
              {writer.connecting ? 'Connecting to the AI bridge… approve it in its terminal' : 'Connect an AI to write them'}
            </button>
          ) : null}
          {writer.error ? <span className={styles.error} data-testid="wtm-connect-error">{writer.error}</span> : null}
        </div>
      ) : null}
    </div>
  );

  const previewColumn = (
    <div className={styles.preview}>
      <div className={styles.previewHead}>
        <span data-testid="wtm-preview-label">
          {person ? `Preview for ${person.name || person.email}${person.company ? ` · ${person.company.name}` : ''}` : 'Preview'}
        </span>
        <span className={styles.row}>
          <button type="button" className={styles.step} aria-label="Previous person" data-testid="wtm-previous" disabled={previewAt <= 0} onClick={() => showPerson(people[previewAt - 1]?.contactId ?? null)}>‹</button>
          <span>{people.length ? `${previewAt + 1}/${people.length}` : '0/0'}</span>
          <button type="button" className={styles.step} aria-label="Next person" data-testid="wtm-next" disabled={previewAt >= people.length - 1} onClick={() => showPerson(people[previewAt + 1]?.contactId ?? null)}>›</button>
        </span>
      </div>
      <div className={styles.card} data-testid="wtm-preview">
        <div className={styles.meta}><span>From</span><span>{sender ? (sentAs ? `${sentAs} <${sender}>` : sender) : '—'}</span></div>
        <div className={styles.meta}><span>To</span><span data-testid="wtm-preview-to">{person?.email ?? '—'}</span></div>
        <div className={styles.meta}><span>Subject</span><span data-testid="wtm-preview-subject"><DraftPreview store={store} field="subject" values={personValues} /></span></div>
        {mode === 'template' ? (
          template && person ? <TemplatePreviewFrame html={templatePreviewHtml(template.html, personValues)} /> : <p className={styles.hint}>Pick a template to see it here.</p>
        ) : (
          <div className={styles.previewBody} data-testid="wtm-preview-body">
            <DraftPreview store={store} field="body" values={personValues} />
            <p className={styles.hint}>Your postal address and an unsubscribe link go below this.</p>
          </div>
        )}
        {usesLine && person?.company ? (
          <PersonLine line={String(personValues?.['ai.opening_line'] ?? '')} override={overrides[person.contactId]} profileLines={person.openingLines.length}
            onEdit={(t) => editLine(person.contactId, t)} onAnother={() => anotherLine(person.contactId)} />
        ) : null}
      </div>
      <div className={styles.everyone}>
        <span className={styles.label}>Everyone</span>
        {missing ? <span className={styles.missing} data-testid="wtm-missing">{missing}</span> : null}
      </div>
      <RecipientList people={people} states={states} onPreview={showPerson} onToggle={toggle} />
      {workspace.data && !workspace.data.postalAddress?.trim() ? (
        <p className={styles.warning}><Badge kind="amber">no postal address</Badge> Marketing email must carry your company’s postal address. Add it under <a href="/settings">Settings › Workspace</a>.</p>
      ) : null}
      {mailboxes.data !== undefined && canSend.length === 0 ? (
        <p className={styles.warning}><Badge kind="amber">no sender</Badge> None of your addresses can send yet.</p>
      ) : null}
    </div>
  );

  return (
    <AnimatedDrawer open={open} onClose={onClose} title={`Write to many · ${title}`} width={(wide ? 1060 : 720) / 1.4} bodyStyle={{ padding: 0 }}>
      <div ref={inside} className={styles.dialog} data-testid="write-to-many" data-wide={wide ? '' : undefined}>
        <div className={styles.top}>
          <Button variant="secondary" icon="spark" data-testid="wtm-ai-toggle" onClick={() => setAiShown((v) => !v)}>{toggleText}</Button>
        </div>
        <div className={styles.columns} data-ai={showAi ? '' : undefined}>
          {composeColumn}
          {showPreview ? previewColumn : null}
          {showAi ? (
            <div className={styles.ai}>
              <EmailAiPanel selection={selection} sendable={recipients.data?.sendable ?? 0}
                readDraft={readDraft} onUse={useDraft} />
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
          <Button icon="send" data-testid="wtm-send" disabled={blocked !== null || sending || result !== null} disabledReason={blocked} onClick={() => void send()}>
            {result ? 'Sent' : sending ? 'Sending…' : confirming ? `Yes, send ${ready}` : `Send to ${peopleCount(ready)}`}
          </Button>
        </div>
      </div>
    </AnimatedDrawer>
  );
}
