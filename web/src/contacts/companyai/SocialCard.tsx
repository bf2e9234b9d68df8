// Where a company is connected: the social profiles its pages link to and the ones added by hand.
import { Button } from '../../ui';
import type { Company } from '../../workspace';
import { socialNetworkName } from '../../workspace/socialProfiles';
import { SocialIcon } from '../companies';
import { bareAddress, isMainTag, socialProvenance } from './cards';
import styles from './cards.module.css';

export function SocialCard({ company, onEdit, reason }: { company: Company; onEdit: () => void; reason: string | null }) {
  const links = company.socialLinks;
  return (
    <section className={styles.card} data-testid="company-social">
      <div className={styles.head}><h3 className={styles.title}>Social media · {links.length}</h3></div>
      <span className={styles.hint}>Where {company.name} is connected — the profiles its own pages link to, and the ones you add.</span>
      {links.length === 0 ? (
        <div className={styles.row} data-testid="company-social-empty">
          <span className={styles.hint}>No social profiles found yet. Enrich from website, or add one.</span>
          <Button variant="secondary" onClick={onEdit} disabled={!!reason} disabledReason={reason}>Add a profile</Button>
        </div>
      ) : (
        links.map((s) => (
          <div key={`${s.network}:${s.url}`} className={styles.row} data-testid="company-social-row" data-network={s.network}>
            <SocialIcon network={s.network ?? ''} />
            <b>{socialNetworkName(s.network ?? '')}</b>
            {s.handle ? <span className={styles.hint}>{s.handle}</span> : null}
            {isMainTag(s, links) ? <span className={styles.tag}>main</span> : null}
            <a className={styles.link} data-testid="company-social-link" href={s.url} target="_blank" rel="noopener noreferrer">{bareAddress(s.url)}<span className={styles.hidden}> (opens in a new tab)</span></a>
            <span className={styles.hint} data-testid="company-social-provenance">{socialProvenance(s)}</span>
          </div>
        ))
      )}
    </section>
  );
}
