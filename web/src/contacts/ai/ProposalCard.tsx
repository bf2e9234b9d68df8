// A draft the Email AI proposes: nothing changes in Write to many until the
// user presses "Use this draft".
import { Button } from '../../ui';
import styles from './ProposalCard.module.css';

export interface EmailProposal { subject?: string; body?: string; warnings?: string[]; fixed?: string[] }

export function ProposalCard({ proposal, used, onUse }: { proposal: EmailProposal; used: boolean; onUse: () => void }) {
  return (
    <div className={styles.card} data-testid="email-ai-proposal">
      <div className={styles.subject}>Subject <strong>{proposal.subject ?? ''}</strong></div>
      <pre className={styles.body} data-testid="email-ai-proposal-body">{proposal.body ?? ''}</pre>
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
