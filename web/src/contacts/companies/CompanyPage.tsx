// A company's page: reads the company through the query cache, follows a running enrichment by
// polling, and shows the profile once it is in, or why it could not be loaded.
import { useCallback } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Button } from '../../ui';
import { ApiError, companiesApi, type Company } from '../../workspace';
import { ContactsLink } from '../ContactsLink';
import { errorText } from './companies';
import { LoadedCompany } from './LoadedCompany';
import { routes } from '../routes';
import { useStartParams } from './useStartParams';
import { useSignInCheck } from '../workspaceUser';
import styles from './CompanyPage.module.css';

export const pollRunningMs = 1000;

export function CompanyPage({ companyId }: { companyId: string }) {
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const queryKey = ['wsCompany', accountId, companyId];
  // While a run goes on the company is read again a second after each answer; the query client
  // never starts a read while one is in flight, and a failed poll keeps the page shown.
  const query = useQuery({
    queryKey,
    queryFn: ({ signal }) => companiesApi.get(companyId, { signal }),
    refetchInterval: (q) => (q.state.data?.enrichState === 'running' ? pollRunningMs : false),
    retry: false,
  });
  const start = useStartParams();
  const failed = query.data === undefined && query.error ? query.error : null;
  useSignInCheck(failed);
  const reload = useCallback(() => void client.invalidateQueries({ queryKey: ['wsCompany', accountId, companyId] }), [client, accountId, companyId]);

  // A company answered by an action replaces the page's, and polling follows it when it runs.
  const onCompany = useCallback((company: Company) => {
    client.setQueryData(['wsCompany', accountId, companyId], company);
  }, [client, accountId, companyId]);

  const load = failed
    ? { phase: 'failed' as const, error: { notFound: failed instanceof ApiError && (failed.status === 404 || failed.status === 400), message: errorText(failed, 'Could not load the company') } }
    : query.data
      ? { phase: 'ready' as const, company: query.data }
      : { phase: 'loading' as const };

  if (load.phase === 'loading') return <section data-testid="company-page" className={styles.page}><p className={styles.muted} aria-busy="true">Loading the company…</p></section>;
  if (load.phase === 'failed') {
    return (
      <section data-testid="company-page" className={styles.page}>
        <div className={styles.failed} role="alert" data-testid="company-load-error">
          {load.error.notFound ? (
            <>
              <h1 className={styles.failedTitle}>Company not found</h1>
              <p>This company does not exist in your workspace.</p>
              <ContactsLink to={routes.companies}>Back to companies</ContactsLink>
            </>
          ) : (
            <>
              <h1 className={styles.failedTitle}>Could not load the company</h1>
              <p>{load.error.message}</p>
              <Button variant="secondary" onClick={reload}>Try again</Button>
            </>
          )}
        </div>
      </section>
    );
  }
  return <LoadedCompany company={load.company} onCompany={onCompany} reload={reload} start={start} />;
}
