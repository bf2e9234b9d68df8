// The company page's container: the read of the company (polled while its website is read), the
// enrichment-agent settings it checks the profile against, the offer chosen for it, the header's
// writes (start an enrichment, mark reviewed), the dialogs open over it, and what the page shows
// made of them. The components of the page lay out what this answers.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { readText, storageKeys, writeText } from '../../shared/storage';
import { ApiError, companiesApi, useWrite, writeErrorText, type Company, workspaceQueries } from '../../workspace';
import { routes } from '../routes';
import { usePermissionReason, useSignInCheck } from '../workspaceUser';
import { basedIn, errorText, requiredEmpty, runSummary, statusBadge, viewOf, type CompanyView } from './companies';
import { actionErrorText, profileReducer, profileStart, type OffersMode, type ProfileDialog } from './companyPageFlow';
import type { CompanyCardProps, EditorOptions } from './companySlots';
import { enrichmentPlacement } from './enrichmentPlacement';
import { useStartParams } from './useStartParams';

export const pollRunningMs = 1000;

const isConflict = (err: unknown) => err instanceof ApiError && err.status === 409;

/** What the page shows of a loaded company, worked out from it and the agent's required fields. */
function profileOf(company: Company, view: CompanyView, agentFields: Record<string, unknown> | null) {
  const summary = runSummary(view);
  return {
    badge: statusBadge(view.statusWord, view.running),
    runningReason: view.running ? 'Wait until the website has been read' : null,
    summary,
    required: view.running || summary?.missing ? [] : requiredEmpty(company, view, agentFields),
    where: [view.texts.category, basedIn(view.texts.city, view.texts.country)].filter(Boolean).join(' · '),
    canWrite: view.status !== 'not_enriched',
    hasResearch: !!company.research && typeof company.research === 'object',
    showPeopleFound: view.peopleFound.length > 0 || !!view.enrichResult,
  };
}

export function useCompanyPage(companyId: string) {
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const companyKey = useMemo(() => ['wsCompany', accountId, companyId], [accountId, companyId]);
  // While a run goes on the company is read again a second after each answer; the query client
  // never starts a read while one is in flight, and a failed poll keeps the page shown.
  const query = useQuery({
    queryKey: companyKey,
    queryFn: ({ signal }) => companiesApi.get(companyId, { signal }),
    refetchInterval: (q) => (q.state.data?.enrichState === 'running' ? pollRunningMs : false),
    retry: false,
  });
  // Asked again while the page is shown: the e-mail's way back opens the writer here.
  const start = useStartParams((again) => {
    if (again.write) dispatch({ type: 'openCompose', personId: again.write });
    if (again.enrichBridge) openEditor({ autoEnrich: true });
  });
  const failed = query.data === undefined && query.error ? query.error : null;
  useSignInCheck(failed);
  const reload = useCallback(() => void client.invalidateQueries({ queryKey: companyKey }), [client, companyKey]);
  // A company answered by an action replaces the page's, and polling follows it when it runs.
  const onCompany = useCallback((company: Company) => client.setQueryData(companyKey, company), [client, companyKey]);

  const agent = useQuery(workspaceQueries.agentSettings(accountId));
  const editReason = usePermissionReason('manage:contacts', 'edit a company');
  const addPeopleReason = usePermissionReason('manage:contacts', 'add people to contacts');

  const [dialogs, dispatch] = useReducer(profileReducer, start.write, profileStart);
  const openEditor = useCallback((options: EditorOptions) => dispatch({ type: 'openEditor', options }), []);
  const openCompose = useCallback((personId: string | null) => dispatch({ type: 'openCompose', personId }), []);
  const openOffers = useCallback((mode: OffersMode) => dispatch({ type: 'openOffers', mode }), []);
  const close = useCallback((dialog: ProfileDialog) => dispatch({ type: 'close', dialog }), []);

  // Opened to enrich on this computer's AI: the editor's Company AI runs it, once.
  const bridgeAsked = useRef(false);
  useEffect(() => {
    if (start.enrichBridge && !bridgeAsked.current) {
      bridgeAsked.current = true;
      openEditor({ autoEnrich: true });
    }
  }, [start.enrichBridge, openEditor]);

  const offerKey = storageKeys.companyOfferPrefix + companyId;
  const [offerId, setOfferIdState] = useState<string | null>(() => readText(offerKey, 'session'));
  const setOfferId = useCallback((id: string) => {
    setOfferIdState(id);
    writeText(offerKey, id, 'session');
  }, [offerKey]);

  // The company as a left write's notice names it: its page may be gone by then.
  const named = () => query.data?.name || 'the company';
  // A company the service changed but whose answer does not read is read again; one that reads replaces the page's.
  const answered = { invalidates: (_v: void, { answer }: { answer: unknown }) => (answer ? [] : [companyKey]) };
  const enrich = useWrite(async (): Promise<{ bridge: true } | { company: Company }> =>
    (await enrichmentPlacement()) === 'bridge' ? { bridge: true } : { company: await companiesApi.enrich(companyId) }, {
    ...answered,
    onDone: ({ answer }) => {
      if (answer && 'bridge' in answer) openEditor({ autoEnrich: true });
      else if (answer) onCompany(answer.company);
    },
    // A run already going on: the company is read again to follow it.
    onFailed: (err) => { if (isConflict(err)) reload(); },
    leftBehind: () => ({ what: `the start of reading ${named()}’s website`, back: routes.company(companyId) }),
    failedText: 'Could not start reading the website.',
  });
  const review = useWrite(() => companiesApi.review(companyId), {
    ...answered,
    onDone: ({ answer }) => { if (answer) onCompany(answer); },
    leftBehind: () => ({ what: `the review mark of ${named()}`, back: routes.company(companyId) }),
    failedText: 'Could not mark it reviewed.',
  });
  const actionError = actionErrorText([
    { startedAt: enrich.submittedAt, error: enrich.error },
    { startedAt: review.submittedAt, error: review.error },
  ], (err) => (isConflict(err) ? null : writeErrorText(err, err === enrich.error ? 'Could not start reading the website. Try again.' : 'Could not mark it reviewed. Try again.')));

  const company = query.data ?? null;
  const view = useMemo(() => (company ? viewOf(company) : null), [company]);
  const chosenOffer = useMemo(() => {
    const offers = company?.offers ?? [];
    return offers.find((o) => o.id === offerId) ?? offers[0] ?? null;
  }, [company, offerId]);
  const agentFields = agent.data?.settings.fields ?? null;
  const profile = useMemo(() => (company && view ? profileOf(company, view, agentFields) : null), [company, view, agentFields]);

  const load = failed
    ? { phase: 'failed' as const, notFound: failed instanceof ApiError && (failed.status === 404 || failed.status === 400), message: errorText(failed, 'Could not load the company') }
    : company && view && profile ? { phase: 'ready' as const } : { phase: 'loading' as const };
  const cardProps: CompanyCardProps | null = company && view ? {
    company, view, editReason, addPeopleReason, onCompany, reload, offerId: chosenOffer?.id ?? null, onOfferChange: setOfferId, openEditor, openCompose, openOffers,
  } : null;

  return {
    load, reload, company, view, profile, cardProps, chosenOffer, editReason, dialogs, openEditor, openCompose, close,
    confirmDelete: () => dispatch({ type: 'confirmDelete' }),
    enriching: enrich.isPending, reviewing: review.isPending, actionError,
    // The other action's settled error is cleared; one still on its way keeps its own ending.
    startEnrich: () => { if (!enrich.inFlight()) { if (!review.inFlight()) review.reset(); enrich.mutate(); } },
    markReviewed: () => { if (!review.inFlight()) { if (!enrich.inFlight()) enrich.reset(); review.mutate(); } },
  };
}

export type CompanyPageState = ReturnType<typeof useCompanyPage>;
