// The companies table: its header row with the select-all box, what stands in place of the rows
// (the error, the first load, no match), the rows on screen between spacers, and the count.
import { useRef } from 'react';
import { Button } from '../../ui';
import { UnreadableRowNote } from '../UnreadableRowNote';
import { rowHeight, useRowWindow } from '../rowWindow';
import { categoryLabel } from './companies';
import { CompanyRow } from './CompanyRow';
import type { CompaniesPage } from './useCompaniesPage';
import styles from './CompaniesList.module.css';

function InPlaceOfRows({ list }: { list: CompaniesPage }) {
  const { error, answer, shown, category } = list;
  if (error) {
    return (
      <div className={styles.message} role="alert">
        <span className={styles.errorText}>{error.message}</span>
        <Button variant="secondary" onClick={list.askAgain}>Try again</Button>
      </div>
    );
  }
  if (!answer) return <div className={styles.message} aria-busy="true">Loading companies…</div>;
  if (shown.length > 0) return null;
  return (
    <div className={styles.message}>
      <b>No companies match</b>
      <span className={styles.muted}>{category ? `No company here is mainly ${categoryLabel(category)}. Remove the category filter to see the others.` : 'Try another name, domain, city or technology.'}</span>
    </div>
  );
}

export function CompaniesTable({ list }: { list: CompaniesPage }) {
  const { error, answer, shown, selected, columns, template } = list;
  const rowGroup = useRef<HTMLDivElement>(null);
  const win = useRowWindow(rowGroup, shown.length);
  const allShownSelected = shown.length > 0 && shown.every((r) => selected.has(r.id));
  return (
    // The count and each row's place are on the table and its rows (a row group may not carry them); the header row is row 1.
    <div className={styles.table} role="table" aria-label="Companies" aria-rowcount={error ? undefined : shown.length + 1}>
      <div className={styles.head} role="row" aria-rowindex={1} style={{ gridTemplateColumns: template }}>
        <span role="columnheader">
          <input type="checkbox" aria-label="Select every company shown" checked={allShownSelected} disabled={shown.length === 0} data-testid="companies-select-all" onChange={list.toggleAll} />
        </span>
        <span role="columnheader">Company</span>
        {columns.category ? <span role="columnheader">Category</span> : null}
        {columns.basedIn ? <span role="columnheader">Based in</span> : null}
        {columns.tech ? <span role="columnheader">Tech stack</span> : null}
        <span role="columnheader" className={styles.right}>People</span>
        <span role="columnheader">Profile</span>
      </div>
      <InPlaceOfRows list={list} />
      {!error ? list.unreadable.map((r) => <UnreadableRowNote key={`unreadable-${r.index}`} row={r} what="company" />) : null}
      {/* Only the rows on screen are drawn, between spacers as tall as the rows above and below them. */}
      {!error ? (
        <div role="rowgroup" ref={rowGroup} data-testid="companies-rows">
          <div style={{ height: win.start * rowHeight }} />
          {shown.slice(win.start, win.end).map((r, i) => (
            <CompanyRow key={r.id} row={r} rowIndex={win.start + i + 2} selected={selected.has(r.id)} columns={columns} template={template} onToggle={list.toggle} />
          ))}
          <div style={{ height: (shown.length - win.end) * rowHeight }} />
        </div>
      ) : null}
      {answer && !error ? (
        <div className={styles.footer} data-testid="companies-showing">
          Showing {shown.length.toLocaleString('en-US')} of {answer.total.toLocaleString('en-US')} {answer.total === 1 ? 'company' : 'companies'}
        </div>
      ) : null}
    </div>
  );
}
