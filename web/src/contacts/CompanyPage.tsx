// A company's page, a first version: its name and website.
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../frame/appStore';
import { PageHeader } from '../ui';
import { companiesApi } from '../workspace';
import { ContactsLink } from './ContactsLink';
import { routes } from './routes';
import { useSignInCheck } from './workspaceUser';
import styles from './PeopleList.module.css';

export function CompanyPage({ companyId }: { companyId: string }) {
  const accountId = useApp((s) => s.accountId);
  const company = useQuery({ queryKey: ['wsCompany', accountId, companyId], queryFn: ({ signal }) => companiesApi.get(companyId, { signal }) });
  useSignInCheck(company.error);
  return (
    <section data-testid="company-page">
      <ContactsLink to={routes.companies} className={styles.muted}>← Companies</ContactsLink>
      {company.error ? <div className={styles.error} role="alert"><span className={styles.errorText}>{company.error.message}</span></div> : null}
      {company.data ? <PageHeader title={company.data.name} subtitle={company.data.domain ?? undefined} /> : null}
    </section>
  );
}
