// The changes an answer proposes, beside what the form holds: each applied on
// its own, all at once, or dismissed. Only a logo saves at once.
import { diffLabels, differingFields, droppedText, proposalFooter, proposalHead, proposedFields, valueLines, type Dropped } from './proposals';
import type { Profile } from './profileFields';
import { categoriesOnProfile, topCategories, type SocialCandidate } from './proposalParts';
import { LogoCandidateRow, RunLogoRow, type RunLogo } from './LogoProposal';
import { RunSocialRow, SocialCandidatesRow, type RunSocial } from './SocialProposal';
import styles from './ProposalBlock.module.css';

export type { RunLogo, RunSocial, SocialCandidate };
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

function Value({ field, value, before }: { field: string; value: unknown; before?: boolean }) {
  const lines = valueLines(field, value);
  return <span className={before ? styles.before : styles.after} data-empty={lines.length ? undefined : ''}>{lines.length ? lines.join('\n') : '—'}</span>;
}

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

  const picks = categoryScores.map(([k]) => k);
  const { picks: draftPicks, applied: categoriesApplied } = categoriesOnProfile(draft, picks);

  return (
    <div className={styles.block} data-testid="company-ai-patch" data-dismissed={dismissed ? '' : undefined}>
      <div className={styles.head}>
        <span>{proposalHead(saved, fields.length + extras)}</span>
        {dismissed ? <span className={styles.hint}>Dismissed</span> : null}
      </div>
      {runLogo ? <RunLogoRow runLogo={runLogo} />
        : logoCandidate ? <LogoCandidateRow candidate={logoCandidate} currentLogoUrl={currentLogoUrl} dismissed={dismissed} onApplyLogo={onApplyLogo} /> : null}
      {runSocial && runSocialChanged ? <RunSocialRow runSocial={runSocial} />
        : social.length ? <SocialCandidatesRow social={social} draft={draft} dismissed={dismissed} onApply={onApply} /> : null}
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
