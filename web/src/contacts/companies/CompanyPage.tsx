// A company's page: the company once it is read, or why it could not be. `useCompanyPage` owns the
// reads, the writes and the dialogs; the parts lay them out.
import { Button } from '../../ui';
import { ContactsLink } from '../ContactsLink';
import { routes } from '../routes';
import { LoadedCompany } from './LoadedCompany';
import { useCompanyPage } from './useCompanyPage';
import styles from './CompanyPage.module.css';

export { pollRunningMs } from './useCompanyPage';

export function CompanyPage({ companyId }: { companyId: string }) {
  const page = useCompanyPage(companyId);
  const { load } = page;
  if (load.phase === 'ready') return <LoadedCompany page={page} />;
  if (load.phase === 'loading') return <section data-testid="company-page" className={styles.page}><p className={styles.muted} aria-busy="true">Loading the company…</p></section>;
  return (
    <section data-testid="company-page" className={styles.page}>
      <div className={styles.failed} role="alert" data-testid="company-load-error">
        {load.notFound ? (
          <>
            <h1 className={styles.failedTitle}>Company not found</h1>
            <p>This company does not exist in your workspace.</p>
            <ContactsLink to={routes.companies}>Back to companies</ContactsLink>
          </>
        ) : (
          <>
            <h1 className={styles.failedTitle}>Could not load the company</h1>
            <p>{load.message}</p>
            <Button variant="secondary" onClick={page.reload}>Try again</Button>
          </>
        )}
      </div>
    </section>
  );
}
