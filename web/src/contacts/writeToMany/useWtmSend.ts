// Write to many's two writes, each one write of the workspace: the send after its confirmation,
// and the save as template with its name form; what was said about the last of them, voided when
// what would be sent changes.
import { useEffect, useEffectEvent, useReducer, useRef } from 'react';
import { personalisedApi, useTemplateSave, useWrite, writeErrorText, type PersonalisedSendResult, type Recipient, type SavedTemplate, type Selection } from '../../workspace';
import { afterNextPaint } from '../../shared/afterNextPaint';
import { useSavingLock } from '../../ui';
import { countOf } from '../common';
import { useWriteKey } from '../useWriteKey';
import type { DraftStore } from './draftText';
import { sendFlowReducer, sendFlowStart, templateText } from './sendFlow';
import type { WtmChoices } from './wtmChoices';
import { checkedTexts, openingLinesToSend, suggestedTemplateName, textShape, type WtmMode } from './writeToMany';

/** What a send the service took answers when its answer does not read: sent, never offered again. */
const unreadSend: PersonalisedSendResult = { queued: [], skipped: [], unreadAnswer: true };

/** What the footer draws: the note on a saved template, its name form, the question before a send and the send button. */
export interface WtmFooterState {
  saved: SavedTemplate | null;
  /** The name being typed for a new template; null while the form is shut. */
  nameForm: string | null;
  confirming: boolean;
  result: PersonalisedSendResult | null;
  sendingNow: boolean;
  savingTemplate: boolean;
  blocked: string | null;
  saveBlocked: string | null;
  ready: number;
  /** The click's count (`detail`): the second click of a double click never confirms. */
  onSend: (clicks: number) => void;
  onOpenName: () => void;
  onTypeName: (name: string) => void;
  onSaveTemplate: () => void;
  onCancelName: () => void;
  onCancelConfirm: () => void;
}

export interface WtmSendInputs {
  accountId: string | null;
  selection: Selection;
  store: DraftStore;
  mode: WtmMode;
  template: { id: string; html: string } | null;
  sender: string | null;
  people: Recipient[];
  choices: WtmChoices['recipients'];
  ready: number;
  blocked: string | null;
  saveBlocked: string | null;
}

/** Whom a send goes to, as its left notice names them. */
const sentTo = (s: Selection): string => ('contactIds' in s ? countOf(s.contactIds.length, 'person', 'people')
  : 'companyIds' in s ? `the people of ${countOf(s.companyIds.length, 'company', 'companies')}` : 'an audience');

export interface WtmSend {
  footer: WtmFooterState;
  result: PersonalisedSendResult | null;
  /** One error line: that of the write tried last. */
  error: string | null;
}

export function useWtmSend({ accountId, selection, store, mode, template, sender, people, choices, ready, blocked, saveBlocked }: WtmSendInputs): WtmSend {
  const [flow, dispatch] = useReducer(sendFlowReducer, sendFlowStart);
  const { confirming } = flow;
  const writeKey = useWriteKey();
  const templateHtml = template?.html ?? null;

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

  // Write to many is a dialog, no location of its own: a send or save left behind is told without a way back.
  const sending = useWrite((send: Parameters<typeof personalisedApi.send>[0]) => personalisedApi.send(send, { idempotencyKey: writeKey(send) }), {
    leftBehind: (send) => ({ what: `the email to ${sentTo(send.selection)}`, back: null }),
    failedText: 'Could not send.',
  });
  const saving = useTemplateSave(accountId, {
    onDone: () => dispatch({ type: 'saved' }),
    leftBehind: (t) => ({ what: `the template ${t.name}`, back: null }),
    failedText: 'Could not save the template.',
  });
  const result = sending.data ? sending.data.answer ?? unreadSend : null;
  const error = sending.error
    ? writeErrorText(sending.error, 'Could not send. Try again.')
    : saving.error ? writeErrorText(saving.error, 'Could not save the template. Try again.') : null;

  // A change of what would be sent voids what was said about the last send and save, and ends a
  // confirmation; never a write in flight. A key only draws when there is something to void.
  const voidOutcome = useEffectEvent(() => {
    if (sending.inFlight() || saving.inFlight()) return;
    dispatch({ type: 'changed' });
    if (sending.data || sending.error) sending.reset();
    if (saving.data || saving.error) saving.reset();
  });
  useEffect(() => voidOutcome(), [sender, mode, template, choices]);
  useEffect(() => store.subscribe(() => voidOutcome()), [store]);

  /**
   * A click counts as the confirming one only once the question has been painted, and never as the
   * second click of a double click: the click that asked must not also answer.
   */
  const send = (clicks: number) => {
    const { subject, body } = store.texts();
    const now = textShape(mode, subject, body, templateHtml);
    if (blocked || !sender || sending.inFlight() || result || now.unknown.length > 0) return;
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
  // The name field takes no edits while the save is on its way: its answer closes the name form.
  const [savingName, lockWhile] = useSavingLock();
  const saveTemplate = () => {
    const { subject, body } = store.texts();
    const text = templateText({ name: flow.name ?? '', subject, body });
    if (!text.name || saving.inFlight()) return;
    if (sending.error) sending.reset();
    lockWhile(saving.mutateAsync(text)).catch(() => {});
  };

  return {
    result,
    error,
    footer: {
      saved: saving.data?.answer ?? null,
      nameForm: flow.name,
      confirming,
      result,
      sendingNow: sending.isPending,
      savingTemplate: savingName || saving.isPending,
      blocked,
      saveBlocked,
      ready,
      onSend: send,
      onOpenName: () => dispatch({ type: 'name', name: suggestedTemplateName(store.texts().subject) }),
      onTypeName: (name: string) => dispatch({ type: 'name', name }),
      onSaveTemplate: saveTemplate,
      onCancelName: () => dispatch({ type: 'cancelName' }),
      onCancelConfirm: () => dispatch({ type: 'cancelConfirm' }),
    },
  };
}
