// The company page's header: the mark, name and status, where it is and what it does, how the
// profile came about, the required fields still empty, and the actions on the profile.
import { useEffect, useRef } from 'react';
import { Badge, Button } from '../../ui';
import { CompanyMark } from '../common';
import { fieldName, subLine, type CompanyView } from './companies';
import type { CompanyPageState } from './useCompanyPage';
import styles from './CompanyPage.module.css';

type Profile = NonNullable<CompanyPageState['profile']>;

export function CompanyHeader({ page, view, profile }: { page: CompanyPageState; view: CompanyView; profile: Profile }) {
  // Opening a company puts focus on its name, where reading the page starts,
  // not back on the tab bar where the removed list row would leave it.
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => heading.current?.focus({ preventScroll: true }), [view.id]);
  const { editReason, enriching, reviewing } = page;
  const { badge, runningReason, required, where, canWrite } = profile;
  const editDisabled = editReason !== null || view.running;
  const why = editReason ?? runningReason;
  return (
    <header className={styles.header}>
      <span data-testid="company-profile-avatar"><CompanyMark color={view.color} mono={view.mono} size={52} logoUrl={view.logo?.url} /></span>
      <div className={styles.headText}>
        <div className={styles.titleLine}>
          <h1 className={styles.title} ref={heading} tabIndex={-1}>{view.name}</h1>
          <span data-testid="company-status"><Badge kind={badge.kind}>{badge.label}</Badge></span>
        </div>
        <p className={styles.domainLine}>
          <a href={`https://${view.domain}`} target="_blank" rel="noreferrer">{view.domain}</a>
          {where ? ` · ${where}` : null}
        </p>
        {view.texts.what ? <p className={styles.what} data-testid="company-what">{view.texts.what}</p> : null}
        <p className={styles.sub} data-testid="company-sub">{subLine(view, Date.now())}</p>
        {required.length > 0 ? (
          <p className={styles.required} data-testid="company-required-empty" title="Required in Settings › Enrichment agent — the next Enrich from website looks for these first">
            Required and still empty: {required.map(fieldName).join(', ')}
          </p>
        ) : null}
      </div>
      {/* Drawn while a run goes on too (the run's own actions wait for it), so the page does not move under the pointer when it ends. */}
      <div className={styles.actions}>
        {view.status === 'needs_review' ? <Button variant="secondary" icon="check" disabled={editDisabled || reviewing} disabledReason={why} onClick={page.markReviewed} data-testid="company-mark-reviewed">Mark reviewed</Button> : null}
        {view.status !== 'not_enriched' ? <Button variant="secondary" icon="repeat" disabled={editDisabled || enriching} disabledReason={why} onClick={page.startEnrich} data-testid="company-reenrich">Re-enrich</Button> : null}
        <Button variant="secondary" icon="pencil" disabled={editDisabled} disabledReason={why} onClick={() => page.openEditor({})} data-testid="company-edit">Edit profile</Button>
        <Button variant="secondary" icon="trash" title="Delete company" aria-label="Delete company" disabled={editDisabled} disabledReason={why} onClick={page.confirmDelete} data-testid="company-delete" />
        <Button variant={canWrite ? 'primary' : 'secondary'} icon="send" disabled={view.running} disabledReason={runningReason} onClick={() => page.openCompose(null)} data-testid="company-write">Write email</Button>
        {view.status === 'not_enriched' ? <Button icon="spark" disabled={editDisabled || enriching} disabledReason={why} onClick={page.startEnrich} data-testid="company-enrich">Enrich from website</Button> : null}
      </div>
    </header>
  );
}
