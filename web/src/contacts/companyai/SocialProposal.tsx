// A proposal's social profiles: what the last run saved, or the profiles found, applied to the form.
import { socialNetworkName } from '../../workspace/socialProfiles';
import { SocialIcon } from '../companies';
import { bareAddress } from './cards';
import type { Profile } from './profileFields';
import { socialOnProfile, type SocialCandidate } from './proposalParts';
import styles from './ProposalBlock.module.css';

export interface RunSocial { before: string[]; after: string[]; added: number; line: string }

export function RunSocialRow({ runSocial }: { runSocial: RunSocial }) {
  return (
    <div className={styles.field} data-testid="company-ai-diff-social">
      <span className={styles.label}>Social media</span>
      <div className={styles.row}>
        {runSocial.before.map((n, i) => <SocialIcon key={`b${i}`} network={n} />)} → {runSocial.after.map((n, i) => <SocialIcon key={`a${i}`} network={n} />)}
        <span className={styles.hint}>{runSocial.added ? `${runSocial.added} new · ` : ''}{runSocial.line}</span>
      </div>
      <span className={styles.applied}>Saved</span>
    </div>
  );
}

export function SocialCandidatesRow({ social, draft, dismissed, onApply }: {
  social: SocialCandidate[]; draft: Profile; dismissed: boolean; onApply: (patch: Record<string, unknown>) => void;
}) {
  const { rows, has } = socialOnProfile(draft);
  const applied = social.every(has);
  return (
    <div className={styles.field} data-testid="company-ai-diff-social">
      <span className={styles.label}>Social media</span>
      <div className={styles.values}>
        {social.map((c) => <span key={c.id} className={styles.row}><SocialIcon network={c.network} />{socialNetworkName(c.network)} {bareAddress(c.url)}{has(c) ? ' · on the profile' : ''}</span>)}
      </div>
      {applied ? <span className={styles.applied}>Applied</span> : (
        <button type="button" className={styles.small} disabled={dismissed}
          onClick={() => onApply({ socialLinks: [...rows, ...social.filter((c) => !has(c)).map((c) => ({ network: c.network, url: c.url, foundOn: c.foundOn ?? null }))] })}>Apply</button>
      )}
    </div>
  );
}
