// One turn of an AI chat: the user's words at the right, the assistant's (or
// an error) at the left, with optional pictures, notes, steps and meta line.
import { useState, type ReactNode } from 'react';
import type { AiStep } from '../../workspace/ai';
import { AiStepList } from './AiStepList';
import styles from './ChatTurn.module.css';

interface ChatTurnProps {
  role: 'user' | 'assistant' | 'error';
  children: ReactNode;
  images?: { name: string; url: string }[];
  notes?: { label: string; comment: string }[];
  steps?: AiStep[];
  meta?: string;
  testId?: string;
}

export function ChatTurn({ role, children, images, notes, steps, meta, testId }: ChatTurnProps) {
  const [showSteps, setShowSteps] = useState(false);
  const count = steps?.length ?? 0;
  return (
    <div className={styles.row} data-role={role}>
      <div className={styles.bubble} data-role={role} data-testid={testId ?? `ai-turn-${role}`}>
        {images && images.length > 0 ? (
          <div className={styles.images}>
            {images.map((im) => <img key={im.url} src={im.url} alt="" title={im.name} width={96} height={72} />)}
          </div>
        ) : null}
        <div className={styles.content}>{children}</div>
        {notes && notes.length > 0 ? (
          <ul className={styles.notes} data-testid="ai-turn-notes">
            {notes.map((n, i) => <li key={i}><strong>{n.label}</strong> {n.comment}</li>)}
          </ul>
        ) : null}
        {count > 0 ? (
          <>
            <button type="button" className={styles.toggle} data-testid="ai-steps-toggle" aria-expanded={showSteps} onClick={() => setShowSteps((v) => !v)}>
              {`${showSteps ? 'Hide' : 'Show'} what it did · ${count} ${count === 1 ? 'step' : 'steps'}`}
            </button>
            {showSteps && steps ? <AiStepList steps={steps} /> : null}
          </>
        ) : null}
        {meta ? <div className={styles.meta}>{meta}</div> : null}
      </div>
    </div>
  );
}
