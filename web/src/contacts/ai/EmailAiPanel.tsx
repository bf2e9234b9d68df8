// Email AI: a chat in which an assistant, on the API server or on this
// computer through the local AI bridge, writes one email with merge fields
// that fits every chosen person. Its drafts change nothing until the user
// presses "Use this draft".
import { memo, useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { Icon } from '../../ui';
import { personalisedApi, type Selection } from '../../workspace';
import {
  answerMeta,
  applyAssistEvent,
  assistantAvailable,
  automaticSelection,
  bridgeAssist,
  chatHistory,
  emailAssistResultSchema,
  failureText,
  readAssistStream,
  type AssistEvent,
  type AssistResultBase,
  type ChatTurnRecord,
} from './aiDeps';
import { AiStepList } from './AiStepList';
import { chatReducer, chatStart } from './chatFlow';
import { ChatTurn } from './ChatTurn';
import { EmailAiPicker } from './EmailAiPicker';
import { ProposalCard, type EmailProposal } from './ProposalCard';
import { ProviderBadge } from './ProviderBadge';
import { SourceTag } from './SourceTag';
import { useBridgeProbe, useServerProviders, useServerProvidersError } from './useBridgeStatus';
import { useLatestAbort } from './useLatestAbort';
import styles from './EmailAiPanel.module.css';

type EmailResult = AssistResultBase & EmailProposal;
type Turn = ChatTurnRecord<EmailResult>;

const starters: [string, string][] = [
  ['Short intro', 'Write a short, friendly intro email to these companies. Open with what is specific to each company, mention the offer that fits them, and end with one clear question.'],
  ['Follow-up', 'Write a short follow-up to an email they did not answer. Keep it to three sentences and make it personal to each company.'],
  ['Event invite', 'Write an invitation to a short online demo next week, personal to each company and why it would matter to them.'],
  ['Add fallbacks', 'Keep the email, but give every field that is not filled for everyone a natural fallback.'],
];

function selectionParts(s: Selection): { contactIds: string[]; companyIds: string[]; audienceId: string | null } {
  return {
    contactIds: 'contactIds' in s ? s.contactIds : [],
    companyIds: 'companyIds' in s ? s.companyIds : [],
    audienceId: 'audienceId' in s ? s.audienceId : null,
  };
}

interface EmailAiPanelProps {
  selection: Selection;
  sendable: number;
  /** The text written so far, read when a message goes to the assistant, so typing never draws this panel. */
  readDraft: () => { subject: string; body: string };
  onUse: (draft: { subject: string; body: string }) => void;
  /** Told when a message goes to the assistant: the chat is then something closing would lose. */
  onTalk?: () => void;
}

// Beside a text being typed: drawn again only when what it is given changes.
export const EmailAiPanel = memo(function EmailAiPanel({ selection, sendable, readDraft, onUse, onTalk }: EmailAiPanelProps) {
  const server = useServerProviders();
  const serverError = useServerProvidersError();
  const { status: bridge, connect } = useBridgeProbe();
  const [chat, dispatch] = useReducer(chatReducer<Turn, 'picker'>, undefined, () => chatStart<Turn, 'picker'>());
  const { chosen, turns, input, live } = chat;
  const sending = chat.phase === 'sending';
  const pickerOpen = chat.popover === 'picker';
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

  const noneYet = server !== null && !busy && !available;
  return (
    <section className={styles.panel} data-testid="email-ai-panel" aria-label="Email AI">
      <header className={styles.header}>
        <Icon name="spark" size={15} />
        <strong>Email AI</strong>
        <span className={styles.sub}>{`Writes one email that fits all ${sendable} ${sendable === 1 ? 'person' : 'people'}`}</span>
      </header>
      <div className={styles.pickerBox}>
        <button type="button" className={styles.picker} data-testid="email-ai-picker" disabled={server === null} aria-expanded={pickerOpen}
          onClick={() => dispatch({ type: 'popover', popover: pickerOpen ? null : 'picker' })}>
          {current ? (
            <>
              <ProviderBadge provider={current.provider} />
              <span>{provider?.label ?? current.provider}</span>
              <span className={styles.dim}>·</span>
              <span>{model?.label ?? current.model}</span>
              <SourceTag source={current.source} />
            </>
          ) : (
            <span>{server === null || busy ? 'Looking for assistants…' : 'No assistant yet. Connect this computer'}</span>
          )}
          <Icon name="chevD" size={13} />
        </button>
        {pickerOpen ? (
          <EmailAiPicker bridge={bridge} server={server} serverError={serverError} selection={current} onConnect={connect} onClose={() => dispatch({ type: 'popover', popover: null })}
            onChoose={(selection) => dispatch({ type: 'choose', selection })} onSettingsChange={() => redraw((n) => n + 1)} />
        ) : null}
      </div>
      <div className={styles.log} ref={log} data-testid="email-ai-log">
        {noneYet ? (
          <ChatTurn role="assistant" testId="email-ai-none">
            No assistant is connected yet. Open the picker above and press <strong>Connect this computer</strong> to use the Claude Code or
            Codex you are signed in to here. You can still write the email yourself on the left.
          </ChatTurn>
        ) : turns.length === 0 ? (
          <ChatTurn role="assistant">
            Tell me what the email is for. I see which fields every person has — their company, city, what they do, the offer that fits
            them, an opening line from their profile — and write one email that reads as if it was made for each company. Nothing changes
            on the left until you press <strong>Use this draft</strong>.
          </ChatTurn>
        ) : null}
        {turns.map((t, i) => (
          <div key={i} className={styles.turn}>
            <ChatTurn role={t.role} steps={t.steps} meta={t.meta}>{t.text}</ChatTurn>
            {t.role === 'assistant' && t.answer?.body ? <ProposalCard proposal={t.answer} used={Boolean(t.used)} onUse={() => use(i, t.answer!)} /> : null}
          </div>
        ))}
        {sending ? (
          <ChatTurn role="assistant" testId="email-ai-thinking">
            Writing…
            <AiStepList steps={live.steps} chars={live.chars} running label="Writing the email" />
          </ChatTurn>
        ) : null}
      </div>
      <div className={styles.composer}>
        {turns.length === 0 ? (
          <div className={styles.starters}>
            {starters.map(([label, prompt]) => (
              <button key={label} type="button" className={styles.starter} data-testid="email-ai-starter" disabled={sending} onClick={() => dispatch({ type: 'typed', text: prompt })}>{label}</button>
            ))}
          </div>
        ) : null}
        <div className={styles.inputRow}>
          <textarea className={styles.input} data-testid="email-ai-prompt" aria-label="Message Email AI" placeholder="What is this email for?" rows={1}
            value={input} disabled={!available || sending} onChange={(e) => dispatch({ type: 'typed', text: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey) {
                e.preventDefault();
                void send();
              }
            }} />
          {sending ? (
            <button type="button" className={styles.send} data-testid="email-ai-stop" aria-label="Stop" onClick={() => running.current?.abort()}>
              <Icon name="close" size={14} />
            </button>
          ) : (
            <button type="button" className={styles.send} data-testid="email-ai-send" aria-label="Send" disabled={!available || !input.trim()} onClick={() => void send()}>
              <Icon name="send" size={14} />
            </button>
          )}
        </div>
      </div>
    </section>
  );
});
