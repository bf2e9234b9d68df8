// The Email AI panel's container: the assistants it can reach (the server's and the bridge's), the
// one chosen or picked for the user, the chat with its turns and the message being typed, and
// sending a message to the assistant (with Stop). The panel's parts lay out what this answers.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { personalisedApi, type Selection } from '../../workspace';
import {
  answerMeta, applyAssistEvent, assistantAvailable, automaticSelection, bridgeAssist, chatHistory, emailAssistResultSchema, failureText, readAssistStream,
  type AiSelection, type AssistEvent, type AssistResultBase, type ChatTurnRecord,
} from './aiDeps';
import { chatReducer, chatStart } from './chatFlow';
import type { EmailProposal } from './ProposalCard';
import { useBridgeProbe, useServerProviders, useServerProvidersError } from './useBridgeStatus';
import { useLatestAbort } from './useLatestAbort';

type EmailResult = AssistResultBase & EmailProposal;
export type EmailTurn = ChatTurnRecord<EmailResult>;

function selectionParts(s: Selection): { contactIds: string[]; companyIds: string[]; audienceId: string | null } {
  return {
    contactIds: 'contactIds' in s ? s.contactIds : [],
    companyIds: 'companyIds' in s ? s.companyIds : [],
    audienceId: 'audienceId' in s ? s.audienceId : null,
  };
}

export interface EmailAiInput {
  selection: Selection;
  readDraft: () => { subject: string; body: string };
  onUse: (draft: { subject: string; body: string }) => void;
  onTalk?: () => void;
}

export function useEmailAi({ selection, readDraft, onUse, onTalk }: EmailAiInput) {
  const server = useServerProviders();
  const serverError = useServerProvidersError();
  const { status: bridge, connect } = useBridgeProbe();
  const [chat, dispatch] = useReducer(chatReducer<EmailTurn, 'picker'>, undefined, () => chatStart<EmailTurn, 'picker'>());
  const { chosen, turns, input, live } = chat;
  const sending = chat.phase === 'sending';
  const nextSignal = useLatestAbort();
  const running = useRef<AbortController | null>(null);
  const log = useRef<HTMLDivElement>(null);
  const [, redraw] = useState(0);

  const current = chosen ?? automaticSelection(server, bridge);
  const available = assistantAvailable(server, bridge);
  const busy = bridge.state === 'probing' || bridge.state === 'pairing';
  const providers = current?.source === 'bridge' && bridge.state === 'online' ? bridge.providers : server ?? [];
  const provider = providers.find((p) => p.id === current?.provider);
  const model = provider?.models.find((m) => m.id === current?.model);

  useEffect(() => {
    log.current?.scrollTo({ top: log.current.scrollHeight });
  }, [turns, sending, live]);

  const progress = useCallback((e: AssistEvent) => dispatch({ type: 'progress', update: (l) => applyAssistEvent(l, e) }), []);

  const send = async () => {
    const message = input.trim();
    if (!message || !current || sending) return;
    onTalk?.();
    const history = chatHistory(turns);
    const draft = readDraft();
    dispatch({ type: 'asked', turn: { role: 'user', text: message }, clearInput: true });
    const signal = nextSignal();
    const controller = new AbortController();
    running.current = controller;
    // Unmounting (the latest-abort signal) and the stop button both end the request.
    signal.addEventListener('abort', () => controller.abort(signal.reason), { once: true });
    const stop = controller.signal;
    const label = provider?.label ?? current.provider;
    try {
      let result: EmailResult;
      if (current.source === 'server') {
        const response = await personalisedApi.assist(
          selection,
          { message, history, provider: current.provider, ...(current.model ? { model: current.model } : {}), draft },
          { signal: stop },
        );
        result = await readAssistStream(response, emailAssistResultSchema, progress);
      } else {
        progress({ type: 'status', text: 'Reading the people you picked' });
        const { context } = await personalisedApi.aiContext({ ...selectionParts(selection), message, draft }, { signal: stop });
        const { total, withCompany } = context.recipients;
        progress({ type: 'log', text: `${total} ${total === 1 ? 'person' : 'people'} · ${withCompany} with a company profile` });
        result = await bridgeAssist('email', { provider: current.provider, model: current.model || null, message, history, context }, emailAssistResultSchema, progress, stop);
      }
      const headline = result.body ? 'Draft proposed' : 'Answer';
      dispatch({ type: 'finished', turn: { role: 'assistant', text: result.reply ?? '', answer: result, meta: answerMeta(result, headline, label, current.source) } });
    } catch (e) {
      dispatch({ type: 'finished', turn: { role: 'error', text: failureText(e) } });
    } finally {
      running.current = null;
    }
  };

  const use = (index: number, p: EmailProposal) => {
    const draft = readDraft();
    onUse({ subject: p.subject ?? draft.subject, body: p.body ?? draft.body });
    dispatch({ type: 'change', index, change: { used: true } });
  };

  return {
    server, serverError, bridge, connect, current, available, busy, provider, model, turns, input, live, sending, log,
    pickerOpen: chat.popover === 'picker',
    /** Nothing to talk to, and nothing more being looked for. */
    noneYet: server !== null && !busy && !available,
    togglePicker: () => dispatch({ type: 'popover', popover: chat.popover === 'picker' ? null : 'picker' }),
    closePicker: () => dispatch({ type: 'popover', popover: null }),
    choose: (s: AiSelection) => dispatch({ type: 'choose', selection: s }),
    settingsChanged: () => redraw((n) => n + 1),
    type: (text: string) => dispatch({ type: 'typed', text }),
    send: () => void send(),
    stop: () => running.current?.abort(),
    use,
  };
}

export type EmailAi = ReturnType<typeof useEmailAi>;
