// A proposal's logo: what the last run saved, or a logo found that is saved as soon as it is applied.
import { useState } from 'react';
import { reportedElsewhere, useWrite, writeErrorText } from '../../workspace';
import styles from './ProposalBlock.module.css';

export interface RunLogo { outcome: string; before: string | null; after: string | null; line: string }

function Picture({ url }: { url: string | null }) {
  const [broken, setBroken] = useState(false);
  if (!url || broken) return <span className={styles.hint}>none</span>;
  return <img className={styles.logo} src={url} alt="" onError={() => setBroken(true)} />;
}

export function RunLogoRow({ runLogo }: { runLogo: RunLogo }) {
  const changed = runLogo.outcome === 'found' || runLogo.outcome === 'replaced';
  return (
    <div className={styles.field} data-testid="company-ai-diff-logo" data-outcome={runLogo.outcome}>
      <span className={styles.label}>Logo</span>
      <div className={styles.row}>
        <Picture url={runLogo.before} />
        {changed ? <>→ <Picture url={runLogo.after} /></> : null}
        <span className={styles.hint}>{runLogo.line}</span>
      </div>
      {changed ? <span className={styles.applied}>Saved</span> : null}
    </div>
  );
}

export function LogoCandidateRow({ candidate, currentLogoUrl, dismissed, onApplyLogo }: {
  candidate: { url: string; hint?: string | null }; currentLogoUrl?: string | null; dismissed: boolean; onApplyLogo?: (url: string) => Promise<void>;
}) {
  const apply = useWrite((url: string) => onApplyLogo?.(url) ?? Promise.resolve(), {
    leftBehind: reportedElsewhere('onApplyLogo is the editor’s own logo write, which tells its ending itself'),
  });
  const error = apply.error ? writeErrorText(apply.error, 'Couldn’t use that logo.') : null;
  return (
    <div className={styles.field} data-testid="company-ai-diff-logo">
      <span className={styles.label}>Logo</span>
      <div className={styles.values}>
        <div className={styles.row}><span className={styles.hint}>Now</span><Picture url={currentLogoUrl ?? null} /><span className={styles.hint}>Proposed</span><Picture url={candidate.url} /></div>
        <span className={styles.hint}>{candidate.hint || 'Found on the homepage'} · saved as soon as you apply it</span>
        {error ? <span className={styles.error}>{error}</span> : null}
      </div>
      {apply.isSuccess ? <span className={styles.applied}>Saved</span> : (
        <button type="button" className={styles.small} disabled={apply.isPending || dismissed} onClick={() => { if (onApplyLogo) apply.mutate(candidate.url); }}>{apply.isPending ? 'Saving…' : 'Apply'}</button>
      )}
    </div>
  );
}
