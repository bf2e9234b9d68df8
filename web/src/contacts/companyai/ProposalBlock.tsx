// The changes an answer proposes, beside what the form holds: each applied on
// its own, all at once, or dismissed. Only a logo saves at once.
import { useState } from 'react';
import { socialNetworkName, socialProfileKey } from '../../workspace/socialProfiles';
import { SocialIcon } from '../companies';
import { bareAddress } from './cards';
import { diffLabels, differingFields, droppedText, proposalFooter, proposalHead, proposedFields, sameValue, valueLines, type Dropped } from './proposals';
import type { Profile } from './profileFields';
import styles from './ProposalBlock.module.css';

export interface SocialCandidate { id: string; network: string; url: string; foundOn?: string | null }
export interface AssistAnswer {
  reply?: string;
  patch?: Record<string, unknown>;
  dropped?: Dropped[];
  pages?: unknown[];
  provider?: string;
  model?: string;
  durationMs?: number;
  logo?: { url: string; hint?: string | null } | null;
  social?: SocialCandidate[];
  socialPartial?: boolean;
  people?: { name?: string | null; email?: string | null; phone?: string | null }[];
  peopleSaved?: number;
  categories?: Record<string, number> | null;
  sources?: unknown;
  [member: string]: unknown;
}
export interface RunLogo { outcome: string; before: string | null; after: string | null; line: string }
export interface RunSocial { before: string[]; after: string[]; added: number; line: string }

function Value({ field, value, before }: { field: string; value: unknown; before?: boolean }) {
  const lines = valueLines(field, value);
  return <span className={before ? styles.before : styles.after} data-empty={lines.length ? undefined : ''}>{lines.length ? lines.join('\n') : '—'}</span>;
}

function Picture({ url }: { url: string | null }) {
  const [broken, setBroken] = useState(false);
  if (!url || broken) return <span className={styles.hint}>none</span>;
  return <img className={styles.logo} src={url} alt="" onError={() => setBroken(true)} />;
}

const topCategories = (scores: Record<string, number>) => Object.entries(scores).sort((a, b) => b[1] - a[1]).slice(0, 3);

export function ProposalBlock({ answer, before, draft, saved, dismissed, runLogo, runSocial, currentLogoUrl, onApply, onApplyLogo, onDismiss }: {
  answer: AssistAnswer;
  /** The form when the question was sent: what each proposal is shown against. */
  before?: Profile;
  draft: Profile;
  saved: boolean;
  dismissed: boolean;
  runLogo?: RunLogo | null;
  runSocial?: RunSocial | null;
  currentLogoUrl?: string | null;
  onApply: (patch: Record<string, unknown>) => void;
  onApplyLogo?: (url: string) => Promise<void>;
  onDismiss: () => void;
}) {
  const [logoState, setLogoState] = useState<{ busy: boolean; saved: boolean; error: string | null }>({ busy: false, saved: false, error: null });
  const patch = answer.patch ?? {};
  const fields = proposedFields(patch);
  const differing = differingFields(patch, draft);
  const social = !saved && Array.isArray(answer.social) ? answer.social : [];
  const runSocialChanged = !!runSocial && (runSocial.added > 0 || runSocial.before.join() !== runSocial.after.join());
  const logoCandidate = !saved && answer.logo?.url ? answer.logo : null;
  const categoryScores = !saved && answer.categories && typeof answer.categories === 'object' ? topCategories(answer.categories) : [];
  const extras = (runLogo || logoCandidate ? 1 : 0) + (social.length || runSocialChanged ? 1 : 0) + (categoryScores.length ? 1 : 0);
  const dropped = Array.isArray(answer.dropped) ? answer.dropped : [];
  if (!fields.length && !dropped.length && !extras) return null;

  const draftSocial = Array.isArray(draft.socialLinks) ? (draft.socialLinks as { url?: string; network?: string }[]) : [];
  const onProfile = (c: SocialCandidate) => draftSocial.some((r) => typeof r.url === 'string' && socialProfileKey(r.url, r.network) === c.url.toLowerCase().replace(/\/+$/, ''));
  const socialApplied = social.length > 0 && social.every(onProfile);
  const picks = categoryScores.map(([k]) => k);
  // The editor's draft holds its category picks as a plain list.
  const draftPicks = Array.isArray(draft.categories) ? (draft.categories as string[]) : [];
  const categoriesApplied = picks.length > 0 && sameValue(draftPicks, picks);

  const applyLogo = async () => {
    if (!logoCandidate || !onApplyLogo) return;
    setLogoState({ busy: true, saved: false, error: null });
    try {
      await onApplyLogo(logoCandidate.url);
      setLogoState({ busy: false, saved: true, error: null });
    } catch (e) {
      setLogoState({ busy: false, saved: false, error: e instanceof Error && e.message ? e.message : 'Couldn’t use that logo.' });
    }
  };

  return (
    <div className={styles.block} data-testid="company-ai-patch" data-dismissed={dismissed ? '' : undefined}>
      <div className={styles.head}>
        <span>{proposalHead(saved, fields.length + extras)}</span>
        {dismissed ? <span className={styles.hint}>Dismissed</span> : null}
      </div>
      {runLogo ? (
        <div className={styles.field} data-testid="company-ai-diff-logo" data-outcome={runLogo.outcome}>
          <span className={styles.label}>Logo</span>
          <div className={styles.row}>
            <Picture url={runLogo.before} />
            {runLogo.outcome === 'found' || runLogo.outcome === 'replaced' ? <>→ <Picture url={runLogo.after} /></> : null}
            <span className={styles.hint}>{runLogo.line}</span>
          </div>
          {runLogo.outcome === 'found' || runLogo.outcome === 'replaced' ? <span className={styles.applied}>Saved</span> : null}
        </div>
      ) : logoCandidate ? (
        <div className={styles.field} data-testid="company-ai-diff-logo">
          <span className={styles.label}>Logo</span>
          <div className={styles.values}>
            <div className={styles.row}><span className={styles.hint}>Now</span><Picture url={currentLogoUrl ?? null} /><span className={styles.hint}>Proposed</span><Picture url={logoCandidate.url} /></div>
            <span className={styles.hint}>{logoCandidate.hint || 'Found on the homepage'} · saved as soon as you apply it</span>
            {logoState.error ? <span className={styles.error}>{logoState.error}</span> : null}
          </div>
          {logoState.saved ? <span className={styles.applied}>Saved</span> : (
            <button type="button" className={styles.small} disabled={logoState.busy || dismissed} onClick={() => void applyLogo()}>{logoState.busy ? 'Saving…' : 'Apply'}</button>
          )}
        </div>
      ) : null}
      {runSocial && runSocialChanged ? (
        <div className={styles.field} data-testid="company-ai-diff-social">
          <span className={styles.label}>Social media</span>
          <div className={styles.row}>
            {runSocial.before.map((n, i) => <SocialIcon key={`b${i}`} network={n} />)} → {runSocial.after.map((n, i) => <SocialIcon key={`a${i}`} network={n} />)}
            <span className={styles.hint}>{runSocial.added ? `${runSocial.added} new · ` : ''}{runSocial.line}</span>
          </div>
          <span className={styles.applied}>Saved</span>
        </div>
      ) : social.length ? (
        <div className={styles.field} data-testid="company-ai-diff-social">
          <span className={styles.label}>Social media</span>
          <div className={styles.values}>
            {social.map((c) => <span key={c.id} className={styles.row}><SocialIcon network={c.network} />{socialNetworkName(c.network)} {bareAddress(c.url)}{onProfile(c) ? ' · on the profile' : ''}</span>)}
          </div>
          {socialApplied ? <span className={styles.applied}>Applied</span> : (
            <button type="button" className={styles.small} disabled={dismissed} onClick={() => onApply({ socialLinks: [...draftSocial, ...social.filter((c) => !onProfile(c)).map((c) => ({ network: c.network, url: c.url, foundOn: c.foundOn ?? null }))] })}>Apply</button>
          )}
        </div>
      ) : null}
      {categoryScores.length ? (
        <div className={styles.field} data-testid="company-ai-diff-categories">
          <span className={styles.label}>{diffLabels.categories}</span>
          <div className={styles.values}>
            <span className={styles.before} data-empty={draftPicks.length ? undefined : ''}>{draftPicks.length ? draftPicks.join(', ') : '—'}</span>
            <span className={styles.after}>{categoryScores.map(([k, v]) => `${k} ${v}`).join(', ')}</span>
          </div>
          {categoriesApplied ? <span className={styles.applied}>Applied</span> : (
            <button type="button" className={styles.small} disabled={dismissed} onClick={() => onApply({ categories: picks })}>Apply</button>
          )}
        </div>
      ) : null}
      {fields.map((f) => {
        const applied = !differing.includes(f);
        return (
          <div key={f} className={styles.field} data-testid={`company-ai-diff-${f}`}>
            <span className={styles.label}>{diffLabels[f]}</span>
            <div className={styles.values}>
              <Value field={f} value={(before ?? draft)[f]} before />
              <Value field={f} value={patch[f]} />
            </div>
            {applied ? <span className={styles.applied} data-testid="company-ai-applied">Applied</span> : (
              <button type="button" className={styles.small} aria-label={`Apply ${diffLabels[f]}`} disabled={dismissed} onClick={() => onApply({ [f]: patch[f] })}>Apply</button>
            )}
          </div>
        );
      })}
      {dropped.length ? <span className={styles.hint} data-testid="company-ai-dropped">{droppedText(dropped)}</span> : null}
      {fields.length ? (
        <div className={styles.row}>
          <span className={`${styles.hint} ${styles.grow}`}>{proposalFooter(saved, differing.length > 0)}</span>
          {!dismissed && differing.length ? (
            <>
              <button type="button" className={styles.small} data-testid="company-ai-dismiss" onClick={onDismiss}>Dismiss</button>
              <button type="button" className={styles.small} data-testid="company-ai-apply-all" onClick={() => onApply(Object.fromEntries(differing.map((f) => [f, patch[f]])))}>Apply all</button>
            </>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
