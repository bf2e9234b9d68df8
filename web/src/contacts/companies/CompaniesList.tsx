// The Companies side of the Contacts tab: the workspace's companies with search, status and
// category filters worked out on the loaded items, selection with a bulk "Write email…", and the
// entry points to adding and importing companies. `useCompaniesPage` owns the reads and the state;
// this lays them out.
import { Button, PageHeader } from '../../ui';
import { WriteToManyDialog } from '../writeToMany';
import { AddCompanyDialog } from './AddCompanyDialog';
import { CompaniesFilters } from './CompaniesFilters';
import { CompaniesImportDialog } from './CompaniesImportDialog';
import { CompaniesTable } from './CompaniesTable';
import { plural } from './companies';
import { useCompaniesPage } from './useCompaniesPage';
import styles from './CompaniesList.module.css';

export function CompaniesList({ onTotalChange }: { onTotalChange?: (total: number) => void }) {
  const list = useCompaniesPage(onTotalChange);
  const { reasons, selected, dialog, setDialog } = list;
  return (
    <section data-testid="companies-list" className={styles.page}>
      <PageHeader title="Companies" subtitle="People you email and the companies they work at · company profiles fill in the personal details of every email"
        actions={
          <div className={styles.actions}>
            <Button variant="secondary" icon="upload" disabled={reasons.import !== null} disabledReason={reasons.import} onClick={() => setDialog('import')} data-testid="companies-import-button">Import CSV</Button>
            <Button icon="plus" disabled={reasons.add !== null} disabledReason={reasons.add} onClick={() => setDialog('add')} data-testid="add-company">Add company</Button>
          </div>
        } />
      <CompaniesFilters list={list} />

      {selected.size > 0 ? (
        <div role="toolbar" aria-label="Selected companies" className={styles.bulk}>
          <b data-testid="companies-selected-count">{plural(selected.size, 'company', 'companies')} · {plural(list.people, 'person', 'people')}</b>
          <Button variant="secondary" icon="send" disabled={list.writeReason !== null} disabledReason={list.writeReason} onClick={() => setDialog('write')} data-testid="companies-write-to-many">Write email…</Button>
          <Button variant="secondary" onClick={list.clearSelection}>Clear selection</Button>
        </div>
      ) : null}

      <CompaniesTable list={list} />

      {dialog === 'add' ? <AddCompanyDialog onClose={() => setDialog(null)} onAdded={(companyId, _existing, { bridgeEnrich }) => list.added(companyId, bridgeEnrich)} /> : null}
      {dialog === 'write' ? (
        <WriteToManyDialog open onClose={() => setDialog(null)} selection={{ companyIds: [...selected] }} title={plural(selected.size, 'company', 'companies')} />
      ) : null}
      {dialog === 'import' ? <CompaniesImportDialog open onClose={() => setDialog(null)} /> : null}
    </section>
  );
}
