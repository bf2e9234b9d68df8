// The Companies side of the Contacts tab: the workspace's companies with search, status and
// category filters worked out on the loaded items, selection with a bulk "Write email…", and the
// entry points to adding and importing companies. While any company is enriching the list asks
// again 1.5 s after each answer, so one request at most is ever in flight.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useDebounced } from '../../shared/useDebounced';
import { useApp } from '../../frame/appStore';
import { Button, PageHeader, SearchField, useAnnounceChange } from '../../ui';
import { companiesApi, isUnreadable, readableRows } from '../../workspace';
import { AddCompanyDialog } from './AddCompanyDialog';
import { CompaniesImportDialog } from './CompaniesImportDialog';
import { companiesListReducer, companiesListStart, type ListDialog } from './companiesListFlow';
import { CompanyRow } from './CompanyRow';
import { UnreadableRowNote } from '../UnreadableRowNote';
import { contactsRouter, useUrlState } from '../contactsRouter';
import {
  categoryLabel, filterRows, isCategory, listColumns, plural, rowOf, statusFilterValues, type StatusFilter,
} from './companies';
import { routes } from '../routes';
import { rowHeight, useRowWindow } from '../rowWindow';
import { oneOf, textCodec, type Codec } from '../urlState';
import { useContentWidth } from '../useContentWidth';
import { usePermissionReason, useSignInCheck } from '../workspaceUser';
import { WriteToManyDialog } from '../writeToMany';
import styles from './CompaniesList.module.css';

export const pollListMs = 1500;

const statusCodec = oneOf(statusFilterValues);
const categoryCodec: Codec<string | null> = { parse: (t) => (isCategory(t) ? t : undefined), write: (v) => v ?? '' };
const statusChips: [StatusFilter, string][] = [['all', 'All'], ['enriched', 'Enriched'], ['needs_review', 'Needs review'], ['not_enriched', 'Not enriched']];


export function CompaniesList({ onTotalChange }: { onTotalChange?: (total: number) => void }) {
  const [q, setQ] = useUrlState('cq', '', textCodec);
  const [status, setStatus] = useUrlState<StatusFilter>('status', 'all', statusCodec);
  const [category, setCategory] = useUrlState<string | null>('category', null, categoryCodec);
  const [input, setInput] = useState(q);
  const [s, dispatch] = useReducer(companiesListReducer, companiesListStart);
  const { selected, dialog } = s;
  const accountId = useApp((st) => st.accountId);
  const client = useQueryClient();
  // The search the list is read with: at once when cleared, 200 ms after the last key otherwise.
  const typed = q.trim();
  const searched = useDebounced(typed, typed ? 200 : 0);
  // While any company is enriching the list is read again 1.5 s after each answer (never two reads at once).
  const list = useQuery({
    queryKey: ['wsCompanies', accountId, searched],
    queryFn: ({ signal }) => companiesApi.list({ q: searched }, { signal }),
    placeholderData: keepPreviousData,
    retry: false,
    refetchInterval: (query) => (query.state.data?.items.some((c) => !isUnreadable(c) && c.enrichState === 'running') ? pollListMs : false),
  });
  const answer = list.data ?? null;
  const error = list.error ? { message: list.error.message || 'Could not load companies', cause: list.error } : null;
  const askAgain = () => void client.invalidateQueries({ queryKey: ['wsCompanies', accountId] });
  const setDialog = (d: ListDialog | null) => dispatch({ type: 'dialog', dialog: d });
  const width = useContentWidth();
  const importReason = usePermissionReason('manage:contacts', 'import companies');
  const addReason = usePermissionReason('manage:contacts', 'add a company');
  const sendReason = usePermissionReason('send:email', 'send email');
  useSignInCheck(error?.cause ?? null);

  useEffect(() => {
    const next = input.slice(0, 200);
    if (next !== q) setQ(next);
  }, [input, q, setQ]);

  const total = useRef(onTotalChange);
  total.current = onTotalChange;
  useEffect(() => {
    if (list.data) total.current?.(list.data.total);
  }, [list.data]);

  const rows = useMemo(() => readableRows(answer?.items ?? []).map(rowOf), [answer]);
  const unreadable = useMemo(() => (answer?.items ?? []).filter(isUnreadable), [answer]);

  const { shown, counts } = useMemo(() => filterRows(rows, status, category), [rows, status, category]);
  useAnnounceChange(answer ? `${shown.length.toLocaleString('en-US')} ${shown.length === 1 ? 'company' : 'companies'}` : null);
  const rowGroup = useRef<HTMLDivElement>(null);
  const win = useRowWindow(rowGroup, shown.length);
  const columns = useMemo(() => listColumns(width), [width]);
  const template = ['30px', 'minmax(220px,2fr)', columns.category ? '130px' : null, columns.basedIn ? '130px' : null, columns.tech ? '170px' : null, '56px', '112px'].filter(Boolean).join(' ');

  const toggle = useCallback((id: string) => dispatch({ type: 'toggle', id }), []);
  const allShownSelected = shown.length > 0 && shown.every((r) => selected.has(r.id));
  const people = rows.filter((r) => selected.has(r.id)).reduce((n, r) => n + r.peopleCount, 0);
  const writeReason = sendReason ?? (people === 0 ? 'Nobody at these companies is a contact yet.' : null);

  let status_;
  if (error) {
    status_ = (
      <div className={styles.message} role="alert">
        <span className={styles.errorText}>{error.message}</span>
        <Button variant="secondary" onClick={askAgain}>Try again</Button>
      </div>
    );
  } else if (!answer) {
    status_ = <div className={styles.message} aria-busy="true">Loading companies…</div>;
  } else if (shown.length === 0) {
    status_ = (
      <div className={styles.message}>
        <b>No companies match</b>
        <span className={styles.muted}>{category ? `No company here is mainly ${categoryLabel(category)}. Remove the category filter to see the others.` : 'Try another name, domain, city or technology.'}</span>
      </div>
    );
  }

  return (
    <section data-testid="companies-list" className={styles.page}>
      <PageHeader title="Companies" subtitle="People you email and the companies they work at · company profiles fill in the personal details of every email"
        actions={
          <div className={styles.actions}>
            <Button variant="secondary" icon="upload" disabled={importReason !== null} disabledReason={importReason} onClick={() => setDialog('import')} data-testid="companies-import-button">Import CSV</Button>
            <Button icon="plus" disabled={addReason !== null} disabledReason={addReason} onClick={() => setDialog('add')} data-testid="add-company">Add company</Button>
          </div>
        } />
      <div className={styles.filters}>
        <SearchField label="Search companies" placeholder="Search by name, domain, category, city or technology…" value={input} maxLength={200} onChange={(e) => setInput(e.target.value)} />
        <div role="group" aria-label="Filter by profile" className={styles.chips}>
          {statusChips.map(([value, label]) => (
            <button key={value} type="button" className={styles.chip} aria-pressed={status === value} onClick={() => setStatus(value)} data-testid={`company-status-${value}`}>
              {label}{answer ? <span className={styles.chipCount}>{counts[value].toLocaleString('en-US')}</span> : null}
            </button>
          ))}
        </div>
        {category ? (
          <button type="button" className={styles.categoryFilter} onClick={() => setCategory(null)} aria-label={`Category: ${categoryLabel(category)} — remove this filter`} title="Remove this filter" data-testid="company-category-filter">
            Category: {categoryLabel(category)} <span aria-hidden="true">×</span>
          </button>
        ) : null}
      </div>

      {selected.size > 0 ? (
        <div role="toolbar" aria-label="Selected companies" className={styles.bulk}>
          <b data-testid="companies-selected-count">{plural(selected.size, 'company', 'companies')} · {plural(people, 'person', 'people')}</b>
          <Button variant="secondary" icon="send" disabled={writeReason !== null} disabledReason={writeReason} onClick={() => setDialog('write')} data-testid="companies-write-to-many">Write email…</Button>
          <Button variant="secondary" onClick={() => dispatch({ type: 'clearSelection' })}>Clear selection</Button>
        </div>
      ) : null}

      {/* The count and each row's place are on the table and its rows (a row group may not carry them); the header row is row 1. */}
      <div className={styles.table} role="table" aria-label="Companies" aria-rowcount={error ? undefined : shown.length + 1}>
        <div className={styles.head} role="row" aria-rowindex={1} style={{ gridTemplateColumns: template }}>
          <span role="columnheader">
            <input type="checkbox" aria-label="Select every company shown" checked={allShownSelected} disabled={shown.length === 0} data-testid="companies-select-all"
              onChange={() => dispatch({ type: 'toggleAll', shown: shown.map((r) => r.id) })} />
          </span>
          <span role="columnheader">Company</span>
          {columns.category ? <span role="columnheader">Category</span> : null}
          {columns.basedIn ? <span role="columnheader">Based in</span> : null}
          {columns.tech ? <span role="columnheader">Tech stack</span> : null}
          <span role="columnheader" className={styles.right}>People</span>
          <span role="columnheader">Profile</span>
        </div>
        {status_}
        {/* Only the rows on screen are drawn, between spacers as tall as the rows above and below them. */}
        {!error ? unreadable.map((r) => <UnreadableRowNote key={`unreadable-${r.index}`} row={r} what="company" />) : null}
        {!error ? (
          <div role="rowgroup" ref={rowGroup} data-testid="companies-rows">
            <div style={{ height: win.start * rowHeight }} />
            {shown.slice(win.start, win.end).map((r, i) => <CompanyRow key={r.id} row={r} rowIndex={win.start + i + 2} selected={selected.has(r.id)} columns={columns} template={template} onToggle={toggle} />)}
            <div style={{ height: (shown.length - win.end) * rowHeight }} />
          </div>
        ) : null}
        {answer && !error ? (
          <div className={styles.footer} data-testid="companies-showing">
            Showing {shown.length.toLocaleString('en-US')} of {answer.total.toLocaleString('en-US')} {answer.total === 1 ? 'company' : 'companies'}
          </div>
        ) : null}
      </div>

      {dialog === 'add' ? (
        <AddCompanyDialog onClose={() => setDialog(null)} onAdded={(companyId: string, _existing: boolean, { bridgeEnrich }) => {
          setDialog(null);
          askAgain();
          contactsRouter.navigate(routes.company(companyId) + (bridgeEnrich ? '?enrich=bridge' : ''));
        }} />
      ) : null}
      {dialog === 'write' ? (
        <WriteToManyDialog open onClose={() => setDialog(null)} selection={{ companyIds: [...selected] }} title={plural(selected.size, 'company', 'companies')} />
      ) : null}
      {dialog === 'import' ? <CompaniesImportDialog open onClose={() => setDialog(null)} onImported={askAgain} /> : null}
    </section>
  );
}
