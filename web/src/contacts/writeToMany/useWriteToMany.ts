// Write to many's container: the reads (who it goes to, the sending addresses, the workspace, the
// published templates), the text in its store, everyone's state, the opening lines written by AI,
// and the two writes (the send after its confirmation, the save as template). The dialog's parts
// lay out what this answers.
import { useCallback, useEffect, useEffectEvent, useLayoutEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore } from 'react';
import { useQuery } from '@tanstack/react-query';
import { engineApi } from '../../bridge/engineApi';
import { useApp } from '../../frame/appStore';
import { afterNextPaint } from '../../shared/afterNextPaint';
import { personalisedApi, useWrite, writeErrorText, type PersonalisedSendResult, type Recipient, type Selection, useTemplateSave, workspaceQueries, workspaceTemplatesApi } from '../../workspace';
import { defaultManyBody, defaultManySubject, type MergeValues } from '../../workspace/mergeFields';
import { writeOpeningLine } from '../../workspace/ai';
import { useLatestAbort, useOpeningLineWriter } from '../ai';
import { usePermissionReason, useWorkspaceUser } from '../workspaceUser';
import { useWriteKey } from '../useWriteKey';
import { insertAtSelection } from './MergeFieldPicker';
import { createDraftStore } from './draftText';
import { sendFlowReducer, sendFlowStart, templateText } from './sendFlow';
import { readyTemplate, wtmChoicesReducer, wtmChoicesStart } from './wtmChoices';
import {
  checkedTexts, chooseSender, effectiveValues, lineTargets, missingSummary, openingLinesToSend, recipientStateFor, runPool, saveBlockedReason,
  sendBlockedReason, senderName, shapeKeeper, suggestedTemplateName, textShape, type WtmMode,
} from './writeToMany';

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

/** What a send the service took answers when its answer does not read: sent, never offered again. */
const unreadSend: PersonalisedSendResult = { queued: [], skipped: [], unreadAnswer: true };

export function useWriteToMany(open: boolean, selection: Selection) {
  const accountId = useApp((s) => s.accountId);
  const user = useWorkspaceUser();
  const sendPermission = usePermissionReason('send:email', 'send email');
  const templatePermission = usePermissionReason('manage:templates', 'save a template');
  const wide = useWide();
  const selectionKey = JSON.stringify(selection);

  const [chosen, choose] = useReducer(wtmChoicesReducer, wtmChoicesStart);
  const { mode, templatesWanted, pick, previewId, recipients: choices } = chosen;
  const template = readyTemplate(pick);
  const [flow, dispatch] = useReducer(sendFlowReducer, sendFlowStart);
  const { confirming } = flow;
  const [writing, setWriting] = useState<{ done: number; total: number } | null>(null);
  const [aiShown, setAiShown] = useState(true);
  const lastField = useRef<'subject' | 'body'>('body');
  const subjectRef = useRef<HTMLInputElement>(null);
  const bodyRef = useRef<HTMLTextAreaElement>(null);
  const writeAbort = useRef<AbortController | null>(null);
  const nextTemplateSignal = useLatestAbort();
  const writeKey = useWriteKey();
  const chatted = useRef(false);

  // A click confirms only once the question has been painted.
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
  // A failed read stays an error: "no sender" and the postal-address check speak only of what was read.
  const mailboxes = useQuery({ ...workspaceQueries.mailboxes(accountId), enabled: open });
  const workspace = useQuery({ ...workspaceQueries.workspace(accountId), enabled: open });
  const templates = useQuery({ ...workspaceQueries.publishedTemplates(accountId), enabled: open && templatesWanted });
  const accounts = useQuery({ queryKey: ['accounts'], queryFn: engineApi.accounts, enabled: open });

  const people: Recipient[] = useMemo(() => recipients.data?.recipients ?? [], [recipients.data]);
  // The text lives in its own store: a key repaints the field and the one preview, and the form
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
  const counts = useMemo(() => ({
    ready: states.filter((s) => s.state === 'ready').length,
    skipped: states.filter((s) => s.state === 'skip').length,
    leftOut: states.filter((s) => s.state === 'out').length,
    missing: missingSummary(states),
  }), [states]);
  const companies = useMemo(() => new Set(people.map((r) => r.company?.id).filter(Boolean)).size, [people]);
  const canSend = (mailboxes.data ?? []).filter((m) => !m.archived && m.canSend);
  const sender = chooseSender(mailboxes.data ?? null, chosen.sender, user?.email ?? null);
  const sentAs = senderName(sender, accounts.data ?? [], user);
  const writer = useOpeningLineWriter(open && usesLine);

  const previewAt = Math.max(0, previewId ? people.findIndex((r) => r.contactId === previewId) : people.findIndex((r) => r.sendable));
  const person = people[previewAt] ?? null;
  const personValues: MergeValues | undefined = useMemo(() => (person ? effectiveValues(person, choices) : undefined), [person, choices]);
  const readDraft = useCallback(() => (mode === 'write' ? store.texts() : { subject: '', body: '' }), [mode, store]);

  const sending = useWrite((send: Parameters<typeof personalisedApi.send>[0]) => personalisedApi.send(send, { idempotencyKey: writeKey(send) }));
  const saving = useTemplateSave(accountId, { onDone: () => dispatch({ type: 'saved' }) });
  const result = sending.data ? sending.data.answer ?? unreadSend : null;
  const saved = saving.data?.answer ?? null;
  // One error line: that of the write tried last.
  const error = sending.error
    ? writeErrorText(sending.error, 'Could not send. Try again.')
    : saving.error ? writeErrorText(saving.error, 'Could not save the template. Try again.') : null;

  // A change of what would be sent voids what was said about the last send and save, and ends a
  // confirmation; never a write in flight. A key only draws when there is something to void.
  const voidOutcome = useEffectEvent(() => {
    if (sending.isPending || saving.isPending) return;
    dispatch({ type: 'changed' });
    if (sending.data || sending.error) sending.reset();
    if (saving.data || saving.error) saving.reset();
  });
  useEffect(() => voidOutcome(), [sender, mode, template, choices]);
  useEffect(() => store.subscribe(() => voidOutcome()), [store]);

  const blocked = sendBlockedReason({
    permission: sendPermission,
    readError: mailboxes.error ? writeErrorText(mailboxes.error, 'Could not load your addresses.') : workspace.error ? 'The workspace could not be read, so its postal address could not be checked.' : null,
    recipientsLoaded: recipients.data !== undefined,
    mailboxesLoaded: mailboxes.data !== undefined,
    canSendCount: canSend.length,
    workspaceLoaded: workspace.data !== undefined,
    postalAddress: workspace.data?.postalAddress,
    mode,
    templateChosen: template !== null,
    written: shape.written,
    unknown,
    ready: counts.ready,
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
  const send = (clicks: number) => {
    const { subject, body } = store.texts();
    const now = textShape(mode, subject, body, templateHtml);
    if (blocked || !sender || sending.isPending || result || now.unknown.length > 0) return;
    if (!confirming) {
      questionShown.current = false;
      dispatch({ type: 'confirm' });
      return;
    }
    if (!questionShown.current || clicks > 1) return;
    dispatch({ type: 'sending' });
    if (saving.error) saving.reset();
    const lines = openingLinesToSend(people, choices, mode, checkedTexts(mode, subject, body, templateHtml));
    sending.mutate({
      selection,
      from: sender,
      content: mode === 'template' ? { templateId: template!.id, subject: store.own('subject') } : { subject, body },
      openingLines: lines,
      excludeContactIds: [...choices.excluded],
    });
  };
  const saveTemplate = () => {
    const { subject, body } = store.texts();
    const text = templateText({ name: flow.name ?? '', subject, body });
    if (!text.name || saving.isPending) return;
    if (sending.error) sending.reset();
    saving.mutate(text);
  };

  const useDraft = useCallback((d: { subject: string; body: string }) => {
    choose({ type: 'mode', mode: 'write' });
    store.write('subject', d.subject);
    store.write('body', d.body);
    if (!wide) setAiShown(false);
  }, [wide, store]);

  return {
    wide, aiShown, toggleAi: () => setAiShown((v) => !v), store, subjectRef, bodyRef, mode, template, templates: templates.data,
    templateId: pick.phase === 'none' ? '' : pick.id, templateError: pick.phase === 'failed' ? pick.error : null,
    recipients, people, states, counts, companies, canSend, mailboxesLoaded: mailboxes.data !== undefined, sender, sentAs, writer, usesLine, writing,
    previewAt, person, personValues, override: person ? choices.overrides[person.contactId] : undefined,
    noPostalAddress: !!workspace.data && !workspace.data.postalAddress?.trim(), noSender: mailboxes.data !== undefined && canSend.length === 0,
    mailboxesError: mailboxes.error ? writeErrorText(mailboxes.error, 'Could not load your addresses.') : null,
    workspaceError: workspace.error ? writeErrorText(workspace.error, 'Could not read the workspace.') : null,
    templatesError: templates.error ? writeErrorText(templates.error, 'Could not load the templates.') : null,
    readDraft, onTalk: useCallback(() => { chatted.current = true; }, []),
    /** Closing would lose an edited subject or body or the AI chat; after a send nothing is lost. */
    unsaved: () => result === null && (store.own('subject') !== null || store.own('body') !== null || chatted.current),
    blocked, saveBlocked, confirming, sendingNow: sending.isPending, result, error,
    nameForm: flow.name, savingTemplate: saving.isPending, saved,
    chooseSender: (address: string) => choose({ type: 'sender', address }), switchMode, chooseTemplate: (id: string) => void chooseTemplate(id),
    focusSubject: useCallback(() => { lastField.current = 'subject'; }, []), focusBody: useCallback(() => { lastField.current = 'body'; }, []),
    insert, writeLines: () => void writeLines(), stopWriting,
    showPerson: useCallback((id: string | null) => choose({ type: 'preview', id }), []),
    toggle: useCallback((id: string) => choose({ type: 'toggle', id }), []),
    editLine: (id: string, text: string) => choose({ type: 'editLine', id, text }),
    anotherLine: (id: string) => choose({ type: 'anotherLine', id }),
    useDraft, send, saveTemplate,
    openName: () => dispatch({ type: 'name', name: suggestedTemplateName(store.texts().subject) }),
    typeName: (name: string) => dispatch({ type: 'name', name }),
    cancelName: () => dispatch({ type: 'cancelName' }),
    cancelConfirm: () => dispatch({ type: 'cancelConfirm' }),
  };
}

export type WriteToManyPage = ReturnType<typeof useWriteToMany>;
