// The list's search field, its status chips with their counts, and the chosen category's chip.
import { SearchField } from '../../ui';
import { categoryLabel, type StatusFilter } from './companies';
import type { CompaniesPage } from './useCompaniesPage';
import styles from './CompaniesList.module.css';

const statusChips: [StatusFilter, string][] = [['all', 'All'], ['enriched', 'Enriched'], ['needs_review', 'Needs review'], ['not_enriched', 'Not enriched']];

export function CompaniesFilters({ list }: { list: CompaniesPage }) {
  const { answer, status, counts, category } = list;
  return (
    <div className={styles.filters}>
      <SearchField label="Search companies" placeholder="Search by name, domain, category, city or technology…" value={list.input} maxLength={200} onChange={(e) => list.typeSearch(e.target.value)} />
      <div role="group" aria-label="Filter by profile" className={styles.chips}>
        {statusChips.map(([value, label]) => (
          <button key={value} type="button" className={styles.chip} aria-pressed={status === value} onClick={() => list.setStatus(value)} data-testid={`company-status-${value}`}>
            {label}{answer ? <span className={styles.chipCount}>{counts[value].toLocaleString('en-US')}</span> : null}
          </button>
        ))}
      </div>
      {category ? (
        <button type="button" className={styles.categoryFilter} onClick={list.clearCategory} aria-label={`Category: ${categoryLabel(category)} — remove this filter`} title="Remove this filter" data-testid="company-category-filter">
          Category: {categoryLabel(category)} <span aria-hidden="true">×</span>
        </button>
      ) : null}
    </div>
  );
}
