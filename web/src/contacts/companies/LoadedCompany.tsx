// A loaded company's profile: its header with status and actions, a running enrichment and the
// summary of the last one, the profile sections, the research cards, the people linked to it and
// the merge fields it fills, with the dialogs opened over it. The cards of Company AI, offers and
// writing sit in the slots of `companySlots`.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Badge, Button, Icon } from '../../ui';
import { agentSettingsApi, ApiError, companiesApi, type Company } from '../../workspace';
import { readText, storageKeys, writeText } from '../../shared/storage';
import { CompanyEditor } from './CompanyEditor';
import { CompanyMark } from '../common';
import { ContactsLink } from '../ContactsLink';
import { contactsRouter } from '../contactsRouter';
import { basedIn, isThin, requiredEmpty, runChangedSomething, runSummary, statusBadge, subLine, viewOf, fieldName, errorText } from './companies';
import { profileReducer, profileStart } from './companyPageFlow';
import { companySlots, type CompanyCardProps, type EditorOptions } from './companySlots';
import { enrichmentPlacement } from './enrichmentPlacement';
import { KeyContactCard, ResearchCards } from './ResearchCards';
import { routes } from '../routes';
import type { StartParams } from './useStartParams';
import { usePermissionReason } from '../workspaceUser';
import styles from './CompanyPage.module.css';
import { Section } from './Section';
import { EnrichProgress } from './EnrichProgress';
import { Overview } from './Overview';
import { CategoriesCard } from './CategoriesCard';
import { PeopleCard } from './PeopleCard';
import { MergeFieldsCard } from './MergeFieldsCard';
import { DeleteCompanyDialog } from './DeleteCompanyDialog';

export function LoadedCompany({ company, onCompany, reload, start }: { company: Company; onCompany: (c: Company) => void; reload: () => void; start: StartParams }) {
  const view = useMemo(() => viewOf(company), [company]);
  // Opening a company puts focus on its name, where reading the page starts,
  // not back on the tab bar where the removed list row would leave it.
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => heading.current?.focus({ preventScroll: true }), [company.id]);
  const editReason = usePermissionReason('manage:contacts', 'edit a company');
  const addPeopleReason = usePermissionReason('manage:contacts', 'add people to contacts');
  const [dialogs, dispatch] = useReducer(profileReducer, start.write, profileStart);
  const { actionError, enriching, reviewing } = dialogs;
  const accountId = useApp((s) => s.accountId);
  const agent = useQuery({ queryKey: ['wsAgentSettings', accountId], queryFn: ({ signal }) => agentSettingsApi.get({ signal }), retry: false });
  const agentFields = agent.data?.settings.fields ?? null;
  const offerKey = storageKeys.companyOfferPrefix + company.id;
  const [offerId, setOfferIdState] = useState<string | null>(() => readText(offerKey, 'session'));
  const setOfferId = (id: string) => {
    setOfferIdState(id);
    writeText(offerKey, id, 'session');
  };


  const openEditor = useCallback((options: EditorOptions) => dispatch({ type: 'openEditor', options }), []);
  const openCompose = useCallback((personId: string | null) => dispatch({ type: 'openCompose', personId }), []);

  const bridgeAsked = useRef(false);
  useEffect(() => {
    if (start.enrichBridge && !bridgeAsked.current) {
      bridgeAsked.current = true;
      openEditor({ autoEnrich: true });
    }
  }, [start.enrichBridge, openEditor]);

  const startEnrich = async () => {
    if (enriching) return;
    dispatch({ type: 'start', action: 'enriching' });
    let error: string | undefined;
    try {
      if ((await enrichmentPlacement()) === 'bridge') openEditor({ autoEnrich: true });
      else onCompany(await companiesApi.enrich(company.id));
    } catch (err) {
      if (err instanceof ApiError && err.status === 409) reload();
      else error = errorText(err, 'Could not start reading the website. Try again.');
    }
    dispatch({ type: 'ended', action: 'enriching', error });
  };

  const markReviewed = async () => {
    if (reviewing) return;
    dispatch({ type: 'start', action: 'reviewing' });
    let error: string | undefined;
    try {
      onCompany(await companiesApi.review(company.id));
    } catch (err) {
      error = errorText(err, 'Could not mark it reviewed. Try again.');
    }
    dispatch({ type: 'ended', action: 'reviewing', error });
  };

  const chosenOffer = useMemo(() => {
    const offers = company.offers;
    return offers.find((o) => o.id === offerId) ?? offers[0] ?? null;
  }, [company.offers, offerId]);

  const cardProps: CompanyCardProps = {
    company, view, editReason, addPeopleReason, onCompany, reload, offerId: chosenOffer?.id ?? null, onOfferChange: setOfferId, openEditor, openCompose,
    openOffers: (mode) => dispatch({ type: 'openOffers', mode }),
  };
  const badge = statusBadge(view.statusWord, view.running);
  const runningReason = view.running ? 'Wait until the website has been read' : null;
  const summary = runSummary(view);
  const required = view.running || summary?.missing ? [] : requiredEmpty(company, view, agentFields);
  const where = [view.texts.category, basedIn(view.texts.city, view.texts.country)].filter(Boolean).join(' · ');
  const canWrite = view.status !== 'not_enriched';
  const { social: SocialSlot, peopleFound: PeopleFoundSlot, pitch: PitchSlot, compose: ComposeSlot, offers: OffersSlot } = companySlots;
  const hasResearch = !!company.research && typeof company.research === 'object';
  const showPeopleFound = view.peopleFound.length > 0 || !!view.enrichResult;

  return (
    <section data-testid="company-page" className={styles.page} data-company={view.domain}>
      <nav aria-label="Breadcrumb" className={styles.crumbs}>
        <ContactsLink to={routes.people}>Contacts</ContactsLink><span aria-hidden="true">/</span>
        <ContactsLink to={routes.companies}>Companies</ContactsLink><span aria-hidden="true">/</span>
        <span aria-current="page">{view.name}</span>
      </nav>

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
          {view.status === 'needs_review' ? <Button variant="secondary" icon="check" disabled={editReason !== null || reviewing || view.running} disabledReason={editReason ?? runningReason} onClick={() => void markReviewed()} data-testid="company-mark-reviewed">Mark reviewed</Button> : null}
          {view.status !== 'not_enriched' ? <Button variant="secondary" icon="repeat" disabled={editReason !== null || enriching || view.running} disabledReason={editReason ?? runningReason} onClick={() => void startEnrich()} data-testid="company-reenrich">Re-enrich</Button> : null}
          <Button variant="secondary" icon="pencil" disabled={editReason !== null || view.running} disabledReason={editReason ?? runningReason} onClick={() => openEditor({})} data-testid="company-edit">Edit profile</Button>
          <Button variant="secondary" icon="trash" title="Delete company" aria-label="Delete company" disabled={editReason !== null || view.running} disabledReason={editReason ?? runningReason}
            onClick={() => dispatch({ type: 'confirmDelete' })} data-testid="company-delete" />
          <Button variant={canWrite ? 'primary' : 'secondary'} icon="send" disabled={view.running} disabledReason={runningReason} onClick={() => openCompose(null)} data-testid="company-write">Write email</Button>
          {view.status === 'not_enriched' ? <Button icon="spark" disabled={editReason !== null || enriching || view.running} disabledReason={editReason ?? runningReason} onClick={() => void startEnrich()} data-testid="company-enrich">Enrich from website</Button> : null}
        </div>
      </header>
      {actionError ? <p className={styles.actionError} role="alert" data-testid="company-action-error">{actionError}</p> : null}

      {view.running ? <EnrichProgress view={view} /> : null}
      {summary ? (
        <div className={styles.summary} data-testid="company-enrich-summary" data-mode={summary.mode}>
          <Icon name="spark" size={14} />
          <span>{summary.text}</span>
          {summary.missing ? <span className={styles.incomplete} data-testid="company-enrich-incomplete" title="Required in Settings › Enrichment agent">· {summary.missing}</span> : null}
          {editReason === null && runChangedSomething(view) ? (
            <button type="button" className={styles.linkButton} onClick={() => openEditor({ lastRun: true })} data-testid="company-enrich-see-changes">See what changed</button>
          ) : null}
        </div>
      ) : null}
      {!view.running && view.enrichState === 'failed' && view.enrichError ? (
        <div className={styles.note} data-testid="company-enrich-error"><Badge kind="red">not read</Badge><span>{view.enrichError}</span></div>
      ) : null}
      {isThin(view) ? (
        <div className={styles.note} data-testid="company-thin"><Badge kind="amber">needs review</Badge><span>Only the basics were found on {view.domain}. Fill in the rest by hand before you use this profile in emails.</span></div>
      ) : null}

      <div className={styles.columns}>
        <div className={styles.main}>
          <Overview view={view} />
          <ResearchCards {...cardProps} />
          <CategoriesCard {...cardProps} />
          {SocialSlot ? <SocialSlot {...cardProps} /> : null}
          <Section title="Tech stack" testId="company-tech-section"
            note={view.tech.length === 0 ? null : view.techSource === 'enrichment' ? 'Detected from page source and DNS' : 'Added by hand'}>
            {view.tech.length === 0 ? <p className={styles.muted}>Nothing detected yet.</p> : (
              <dl className={styles.tech} data-testid="company-tech">
                {view.tech.map((g, i) => (
                  <div key={i} className={styles.techGroup}><dt>{g.group}</dt><dd className={styles.chips}>{g.items.map((t) => <span key={t} className={styles.chip}>{t}</span>)}</dd></div>
                ))}
              </dl>
            )}
          </Section>
          <Section title="Projects and products" testId="company-projects">
            {view.projects.length === 0 ? <p className={styles.muted}>No projects yet.</p> : (
              <ul className={styles.plainList}>
                {view.projects.map((p, i) => <li key={i}><b>{p.name}</b>{p.desc ? <span> — {p.desc}</span> : null}{p.year ? <span className={styles.muted}> · {p.year}</span> : null}</li>)}
              </ul>
            )}
          </Section>
          <Section title="Talking points" testId="company-talk" hint="What’s worth mentioning to someone here. The AI opening line is written from these.">
            {view.talkingPoints.length === 0 ? <p className={styles.muted}>No talking points yet.</p> : <ul className={styles.plainList}>{view.talkingPoints.map((t, i) => <li key={i}>{t}</li>)}</ul>}
          </Section>
          {view.customFields.length > 0 ? (
            <Section title="Custom fields" testId="company-custom">
              <dl className={styles.rows}>{view.customFields.map((f, i) => <div key={i} className={styles.row}><dt>{f.key}</dt><dd>{f.value}</dd></div>)}</dl>
            </Section>
          ) : null}
        </div>
        <aside className={styles.side}>
          {hasResearch ? <KeyContactCard {...cardProps} /> : null}
          {PeopleFoundSlot && showPeopleFound ? <PeopleFoundSlot {...cardProps} /> : null}
          <PeopleCard view={view} openCompose={openCompose} />
          {PitchSlot ? <PitchSlot {...cardProps} /> : null}
          <MergeFieldsCard view={view} offer={chosenOffer} />
        </aside>
      </div>

      {dialogs.editor ? (
        <CompanyEditor key={dialogs.editor.opening} company={company} open onClose={() => dispatch({ type: 'close', dialog: 'editor' })}
          onSaved={(c) => { onCompany(c); dispatch({ type: 'close', dialog: 'editor' }); }}
          onDeleted={() => contactsRouter.navigate(routes.companies)}
          startPane={dialogs.editor.pane} autoEnrich={!!dialogs.editor.autoEnrich} lastRun={!!dialogs.editor.lastRun} aiPrompt={dialogs.editor.aiPrompt ?? null} startSection={dialogs.editor.section ?? null}
          onEnriched={onCompany} onLogoChanged={onCompany} />
      ) : null}
      {ComposeSlot && dialogs.compose ? <ComposeSlot {...cardProps} personId={dialogs.compose.personId} onClose={() => dispatch({ type: 'close', dialog: 'compose' })} /> : null}
      {OffersSlot && dialogs.offers ? <OffersSlot {...cardProps} mode={dialogs.offers} onClose={() => { dispatch({ type: 'close', dialog: 'offers' }); reload(); }} /> : null}
      {dialogs.confirmDelete ? <DeleteCompanyDialog company={view} onClose={() => dispatch({ type: 'close', dialog: 'confirmDelete' })} onDeleted={() => contactsRouter.navigate(routes.companies)} /> : null}
    </section>
  );
}

