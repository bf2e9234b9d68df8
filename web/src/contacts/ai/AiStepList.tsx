// What the assistant did, one line per step, with the running character count.
import { characterCount, type AiStep } from '../../workspace/ai';
import styles from './AiStepList.module.css';

function mark(step: AiStep): { text: string; tone: string } {
  if (step.kind === 'tool') {
    if (step.ok === undefined) return { text: '…', tone: 'running' };
    return step.ok ? { text: '✓', tone: 'ok' } : { text: '✗', tone: 'failed' };
  }
  if (step.kind === 'thinking') return { text: '∿', tone: 'plain' };
  if (step.kind === 'log') return { text: '!', tone: 'plain' };
  return { text: '·', tone: 'plain' };
}

interface AiStepListProps {
  steps: readonly AiStep[];
  chars?: number;
  running?: boolean;
  label?: string;
}

export function AiStepList({ steps, chars = 0, running = false, label = 'Writing the template' }: AiStepListProps) {
  if (steps.length === 0 && chars === 0) return null;
  return (
    <ol className={styles.list} data-testid="ai-process">
      {steps.map((s) => {
        const m = mark(s);
        return (
          <li key={s.id} className={styles.step} data-testid={`ai-step-${s.kind}`}>
            <span className={styles.mark} data-tone={m.tone}>{m.text}</span>
            <span className={styles.body}>
              <span className={s.kind === 'tool' ? styles.tool : undefined}>{s.text}</span>
              {s.detail ? <span className={styles.detail}>{s.detail}</span> : null}
            </span>
          </li>
        );
      })}
      {running && chars > 0 ? (
        <li className={styles.step}>
          <span className={styles.mark} data-tone="plain">·</span>
          <span className={styles.body}>{`${label} · ${characterCount(chars)} characters`}</span>
        </li>
      ) : null}
    </ol>
  );
}
