// A company's page: loads the company, follows a running enrichment by polling, and shows the
// profile once it is in, or why it could not be loaded.
import { useCallback, useEffect, useReducer } from 'react';
import { Button } from '../../ui';
import { ApiError, companiesApi, type Company } from '../../workspace';
import { ContactsLink } from '../ContactsLink';
import { errorText } from './companies';
import { companyLoadReducer, companyLoadStart } from './companyPageFlow';
import { LoadedCompany } from './LoadedCompany';
import { routes } from '../routes';
import { useStartParams } from './useStartParams';
import { useSignInCheck } from '../workspaceUser';
import styles from './CompanyPage.module.css';

export const pollRunningMs = 1000;

const isAbort = (err: unknown) => err instanceof DOMException && err.name === 'AbortError';

export function CompanyPage({ companyId }: { companyId: string }) {
  const [load, dispatch] = useReducer(companyLoadReducer, companyLoadStart);
  const reload = useCallback(() => dispatch({ type: 'reload' }), []);
  const start = useStartParams();
  useSignInCheck(load.phase === 'failed' ? load.error.cause : null);

  // One request at a time: a newer load aborts the older one, and a poll waits for the answer before it.
  useEffect(() => {
    const abort = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const fetchOnce = (poll: boolean) => {
      companiesApi.get(companyId, { signal: abort.signal }).then((company) => {
        if (abort.signal.aborted) return;
        dispatch({ type: 'loaded', company });
        if (company.enrichState === 'running') timer = setTimeout(() => fetchOnce(true), pollRunningMs);
      }, (err: unknown) => {
        if (abort.signal.aborted || isAbort(err)) return;
        if (poll) {
          timer = setTimeout(() => fetchOnce(true), pollRunningMs);
          return;
        }
        const status = err instanceof ApiError ? err.status : 0;
        dispatch({ type: 'failed', notFound: status === 404 || status === 400, message: errorText(err, 'Could not load the company'), cause: err });
      });
    };
    fetchOnce(false);
    return () => {
      abort.abort();
      clearTimeout(timer);
    };
  }, [companyId, load.reloads]);

  // A company answered by an action replaces the page's, and restarts polling when it runs.
  const onCompany = useCallback((company: Company) => {
    dispatch({ type: 'loaded', company });
    if (company.enrichState === 'running') reload();
  }, [reload]);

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
