// Where the user writes to Email AI: the starters before the first turn, the message field (Enter
// sends, Shift+Enter breaks the line) and Send, or Stop while the assistant writes.
import { Icon } from '../../ui';
import type { EmailAi } from './useEmailAi';
import styles from './EmailAiComposer.module.css';

const starters: [string, string][] = [
  ['Short intro', 'Write a short, friendly intro email to these companies. Open with what is specific to each company, mention the offer that fits them, and end with one clear question.'],
  ['Follow-up', 'Write a short follow-up to an email they did not answer. Keep it to three sentences and make it personal to each company.'],
  ['Event invite', 'Write an invitation to a short online demo next week, personal to each company and why it would matter to them.'],
  ['Add fallbacks', 'Keep the email, but give every field that is not filled for everyone a natural fallback.'],
];

export function EmailAiComposer({ ai }: { ai: EmailAi }) {
  const { turns, sending, input, available } = ai;
  return (
    <div className={styles.composer}>
      {turns.length === 0 ? (
        <div className={styles.starters}>
          {starters.map(([label, prompt]) => (
            <button key={label} type="button" className={styles.starter} data-testid="email-ai-starter" disabled={sending} onClick={() => ai.type(prompt)}>{label}</button>
          ))}
        </div>
      ) : null}
      <div className={styles.inputRow}>
        <textarea className={styles.input} data-testid="email-ai-prompt" aria-label="Message Email AI" placeholder="What is this email for?" rows={1}
          value={input} disabled={!available || sending} onChange={(e) => ai.type(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              ai.send();
            }
          }} />
        {sending ? (
          <button type="button" className={styles.send} data-testid="email-ai-stop" aria-label="Stop" onClick={ai.stop}>
            <Icon name="close" size={14} />
          </button>
        ) : (
          <button type="button" className={styles.send} data-testid="email-ai-send" aria-label="Send" disabled={!available || !input.trim()} onClick={ai.send}>
            <Icon name="send" size={14} />
          </button>
        )}
      </div>
    </div>
  );
}
