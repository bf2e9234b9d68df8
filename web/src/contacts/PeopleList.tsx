// The People tab: the workspace's contacts 25 at a time, searchable, with the
// controls the user's role allows (the others stay visible, disabled, with why).
import { useEffect, useState } from 'react';
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../frame/appStore';
import { Badge, Button, DataTable, EmptyState, PageHeader, SearchField, type Column } from '../ui';
import { audiencesApi, contactsApi, type Contact } from '../workspace';
import { useUrlState } from './contactsRouter';
import { idCodec, pageCodec, textCodec } from './urlState';
import { formatAddedDate, pageSize, statusKinds, totalsLine } from './people';
import { usePermissionReason, useSignInCheck } from './workspaceUser';
import { AddContactDialog } from './AddContactDialog';
import styles from './PeopleList.module.css';

const columns: Column<Contact>[] = [
  {
    key: 'contact',
    label: 'Contact',
    render: (c) => (
      <span className={styles.name}>
        {c.name || c.email}
        {c.role ? <span className={styles.role} title={c.role} data-testid="contact-role">{c.role}</span> : null}
      </span>
    ),
  },
  { key: 'email', label: 'Email', render: (c) => <span className={styles.email} data-testid="contact-email">{c.email}</span> },
  { key: 'company', label: 'Company', render: (c) => (c.company ? c.company.name : <span className={styles.muted}>—</span>) },
  { key: 'status', label: 'Status', width: 120, render: (c) => <Badge kind={statusKinds[c.status]}>{c.status}</Badge> },
  { key: 'added', label: 'Added', width: 110, render: (c) => <span className={styles.muted}>{formatAddedDate(c.createdAt)}</span> },
];

export function PeopleList() {
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const [page, setPage] = useUrlState('page', 1, pageCodec);
  const [audience] = useUrlState<string | null>('audience', null, idCodec);
  const [q, setQ] = useUrlState('q', '', textCodec);
  const [input, setInput] = useState(q);
  const [adding, setAdding] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [flash, setFlash] = useState<string | null>(null);
  const addReason = usePermissionReason('manage:contacts', 'add a contact');
  const importReason = usePermissionReason('manage:contacts', 'import contacts');
  const exportReason = usePermissionReason('manage:contacts', 'export contacts');

  useEffect(() => {
    const next = input.trim();
    if (next === q) return;
    const timer = setTimeout(() => {
      setQ(next, { page: null });
      setPage(1);
    }, 200);
    return () => clearTimeout(timer);
  }, [input, q, setQ, setPage]);

  const audiences = useQuery({ queryKey: ['wsAudiences', accountId], queryFn: ({ signal }) => audiencesApi.list({ signal }) });
  const contacts = useQuery({
    queryKey: ['wsContacts', accountId, audience, q, page],
    queryFn: ({ signal }) => contactsApi.page({ audienceId: audience, q, page, pageSize }, { signal }),
    placeholderData: keepPreviousData,
  });
  useSignInCheck(contacts.error);

  const answer = contacts.data;
  const total = audiences.data?.totalContacts ?? answer?.totalAll ?? 0;
  const subtitle = contacts.error ? undefined : audiences.data ? totalsLine(total, audiences.data.audiences.length) : 'Loading your audiences…';
  useEffect(() => {
    if (!flash) return;
    const timer = setTimeout(() => setFlash(null), 6_000);
    return () => clearTimeout(timer);
  }, [flash]);

  // The file is handed to the page as a download link, which the frame saves through the system's dialog.
  const exportContacts = async () => {
    setExporting(true);
    try {
      const { blob, name } = await contactsApi.exportFile('csv', audience);
      const file = name ?? 'contacts.csv';
      const url = URL.createObjectURL(blob);
      const a = document.createElement('a');
      a.href = url;
      a.download = file;
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 1_000);
      setFlash(`Downloaded ${file}.`);
    } catch (error) {
      setFlash(error instanceof Error && error.message ? error.message : 'Could not export your contacts.');
    } finally {
      setExporting(false);
    }
  };

  const retry = () => void client.invalidateQueries({ queryKey: ['wsContacts', accountId] });

  let status = null;
  if (contacts.error) {
    status = (
      <div className={styles.error} role="alert">
        <span className={styles.errorTitle}>Couldn't load contacts</span>
        <span className={styles.errorText}>{contacts.error.message || 'Could not load contacts. Check that the API is running.'}</span>
        <Button variant="secondary" onClick={retry}>Try again</Button>
      </div>
    );
  } else if (!answer) {
    status = <div className={styles.loading}>Loading…</div>;
  } else if (answer.items.length === 0) {
    status = q
      ? <EmptyState icon="search" title="No contacts match" text="Try another name, email or company." />
      : <EmptyState icon="users" title="No contacts yet" text="Add your first contact, or import an existing list as a CSV." />;
  }
  const rows = contacts.error ? [] : (answer?.items ?? []);
  const first = answer ? (answer.page - 1) * pageSize + 1 : 0;
  const footer = answer && answer.total > 0 ? (
    <div className={styles.pager}>
      <span data-testid="contacts-showing">Showing {first} to {first + answer.items.length - 1} of {answer.total} contacts</span>
      {answer.totalPages > 1 ? (
        <span className={styles.pagerButtons}>
          <Button variant="secondary" disabled={page <= 1 || contacts.isFetching} onClick={() => setPage(page - 1)}>Previous</Button>
          <span>Page {answer.page} / {answer.totalPages}</span>
          <Button variant="secondary" disabled={page >= answer.totalPages || contacts.isFetching} onClick={() => setPage(page + 1)}>Next</Button>
        </span>
      ) : null}
    </div>
  ) : undefined;

  return (
    <section data-testid="people-list">
      <PageHeader title="Contacts" subtitle={subtitle} actions={
        <div className={styles.actions}>
          <Button variant="secondary" icon="download" disabled={exportReason !== null || exporting} disabledReason={exportReason}
            title={audience ? 'Download this audience as CSV' : 'Download every contact as CSV'} onClick={() => void exportContacts()} data-testid="contacts-export-button">
            {exporting ? 'Exporting…' : 'Export'}
          </Button>
          <Button variant="secondary" icon="upload" disabled={importReason !== null} disabledReason={importReason}>Import CSV</Button>
          <Button icon="plus" disabled={addReason !== null} disabledReason={addReason} onClick={() => setAdding(true)} data-testid="add-contact">Add contact</Button>
        </div>
      } />
      {flash ? <div className={styles.flash} role="status" data-testid="contacts-flash">{flash}</div> : null}
      <SearchField label="Search contacts" placeholder="Search by name, email, role or company…" value={input} onChange={(e) => setInput(e.target.value)} />
      <div className={styles.rows} data-loading={contacts.isFetching && answer ? '' : undefined}>
        <DataTable label="Contacts" columns={columns} rows={rows} rowKey={(c) => c.id} status={status} footer={footer}
          rowProps={(c) => ({ 'data-testid': 'contact-row', 'data-contact': c.email })} />
      </div>
      {adding ? (
        <AddContactDialog onClose={() => setAdding(false)} onAdded={() => {
          setAdding(false);
          setPage(1);
          void client.invalidateQueries({ queryKey: ['wsContacts', accountId] });
          void client.invalidateQueries({ queryKey: ['wsAudiences', accountId] });
        }} />
      ) : null}
    </section>
  );
}
