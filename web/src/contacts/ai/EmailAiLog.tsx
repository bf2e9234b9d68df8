// The Email AI chat: the greeting (or the note that no assistant is connected), the turns with the
// proposals they carry, and the turn being written with its steps.
import { AiStepList } from './AiStepList';
import { ChatTurn } from './ChatTurn';
import { ProposalCard } from './ProposalCard';
import type { EmailAi } from './useEmailAi';
import styles from './EmailAiLog.module.css';

export function EmailAiLog({ ai }: { ai: EmailAi }) {
  const { turns, sending, live, noneYet } = ai;
  return (
    <div className={styles.log} ref={ai.log} data-testid="email-ai-log">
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
          {t.role === 'assistant' && t.answer?.body ? <ProposalCard proposal={t.answer} used={Boolean(t.used)} onUse={() => ai.use(i, t.answer!)} /> : null}
        </div>
      ))}
      {sending ? (
        <ChatTurn role="assistant" testId="email-ai-thinking">
          Writing…
          <AiStepList steps={live.steps} chars={live.chars} running label="Writing the email" />
        </ChatTurn>
      ) : null}
    </div>
  );
}
