// The Companies tab, a first version: the workspace's companies by name.
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../frame/appStore';
import { DataTable, EmptyState, PageHeader, type Column } from '../ui';
import { companiesApi, type Company } from '../workspace';
import { ContactsLink } from './ContactsLink';
import { routes } from './routes';
import { useSignInCheck } from './workspaceUser';
import styles from './PeopleList.module.css';

const columns: Column<Company>[] = [
  { key: 'name', label: 'Company', render: (c) => <ContactsLink to={routes.company(c.id)} className={styles.name}>{c.name}</ContactsLink> },
  { key: 'domain', label: 'Website', render: (c) => <span className={styles.email}>{c.domain ?? ''}</span> },
];

export function CompaniesList() {
  const accountId = useApp((s) => s.accountId);
  const list = useQuery({ queryKey: ['wsCompanies', accountId], queryFn: ({ signal }) => companiesApi.list({}, { signal }) });
  useSignInCheck(list.error);
  const status = list.error
    ? <div className={styles.error} role="alert"><span className={styles.errorText}>{list.error.message}</span></div>
    : !list.data ? <div className={styles.loading}>Loading…</div>
    : list.data.items.length === 0 ? <EmptyState icon="globe" title="No companies yet" /> : null;
  return (
    <section data-testid="companies-list">
      <PageHeader title="Companies" subtitle={list.data ? `${list.data.total.toLocaleString('en-US')} companies` : undefined} />
      <DataTable label="Companies" columns={columns} rows={list.data?.items ?? []} rowKey={(c) => c.id} status={status} />
    </section>
  );
}
