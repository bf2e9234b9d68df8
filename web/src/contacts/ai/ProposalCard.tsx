// A draft the Email AI proposes: nothing changes in Write to many until the
// user presses "Use this draft".
import { useRef } from 'react';
import { Button } from '../../ui';
import { useOverflows } from '../../ui/useOverflows';
import styles from './ProposalCard.module.css';

export interface EmailProposal { subject?: string; body?: string; warnings?: string[]; fixed?: string[] }

export function ProposalCard({ proposal, used, onUse }: { proposal: EmailProposal; used: boolean; onUse: () => void }) {
  // A long body scrolls in a box that holds no control: a Tab stop while it does, for the keyboard.
  const body = useRef<HTMLPreElement>(null);
  const scrolls = useOverflows(body);
  return (
    <div className={styles.card} data-testid="email-ai-proposal">
      <div className={styles.subject}>Subject <strong>{proposal.subject ?? ''}</strong></div>
      <pre ref={body} className={styles.body} data-testid="email-ai-proposal-body" aria-label="Proposed email" tabIndex={scrolls ? 0 : undefined}>{proposal.body ?? ''}</pre>
      {(proposal.warnings ?? []).map((w, i) => <div key={`w${i}`} className={styles.warning} data-testid="email-ai-warning">{w}</div>)}
      {(proposal.fixed ?? []).map((f, i) => <div key={`f${i}`} className={styles.fixed}>{f}</div>)}
      {used ? (
        <button type="button" className={styles.chip} data-testid="email-ai-use" onClick={onUse}>Used · use again</button>
      ) : (
        <Button data-testid="email-ai-use" onClick={onUse}>Use this draft</Button>
      )}
    </div>
  );
}
