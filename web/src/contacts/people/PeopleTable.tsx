// The people grid: its head with the page's tick box, the columns the width leaves room for, the
// rows with their keys (x or Space ticks, j and k move, Enter opens), and its foot.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { useContentWidth } from '../useContentWidth';
import { useRovingList } from '../useRovingList';
import { PeoplePager } from './PeoplePager';
import { PeopleTableBody } from './PeopleTableBody';
import type { PeoplePage } from './usePeoplePage';
import styles from './PeopleList.module.css';

export function PeopleTable({ p }: { p: PeoplePage }) {
  const { readable, selected, canManage, answer, contacts, rows } = p;
  const width = useContentWidth();
  const ids = readable.map((c) => c.id);
  const roving = useRovingList(ids, p.active, p.setActive, (id) => p.setOpenId(id));
  const pageSelected = ids.filter((id) => selected.has(id)).length;
  const allSelected = ids.length > 0 && pageSelected === ids.length;
  const headerBox = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (headerBox.current) headerBox.current.indeterminate = pageSelected > 0 && !allSelected;
  }, [pageSelected, allSelected]);

  const showCompany = width >= 560;
  const showLinkedBy = width >= 880;
  const columnWidths = ['28px', 'minmax(200px,2.2fr)', showCompany ? 'minmax(140px,1.2fr)' : null, showLinkedBy ? '120px' : null, 'minmax(120px,1fr)', '110px', '90px']
    .filter(Boolean);
  const template = columnWidths.join(' ');
  const columns = columnWidths.length;

  const openRow = (id: string) => {
    p.setActive(id);
    p.setOpenId(id);
  };
  const rowKeys = (id: string, e: KeyboardEvent<HTMLElement>) => {
    if (e.target !== e.currentTarget || e.metaKey || e.ctrlKey || e.altKey) return;
    if (canManage && (e.key === 'x' || e.key === ' ')) {
      e.preventDefault();
      p.toggle(id);
      return;
    }
    const at = ids.indexOf(id);
    const step = e.key === 'j' ? 1 : e.key === 'k' ? -1 : 0;
    if (step !== 0) {
      e.preventDefault();
      const next = ids[Math.min(ids.length - 1, Math.max(0, at + step))];
      p.setActive(next);
      const row = e.currentTarget.parentElement?.querySelector<HTMLElement>(`[data-roving-id="${CSS.escape(next)}"]`);
      row?.focus();
      row?.scrollIntoView({ block: 'nearest' });
      return;
    }
    roving.itemProps(id).onKeyDown(e);
  };

  const grid = Boolean(answer) && !contacts.error && rows.length > 0;
  const head = grid ? 'columnheader' : undefined;
  return (
    <div className={styles.table}>
      {/* A grid while it shows rows: a row is one Tab stop and its tick box sits in a cell of its own,
          so the box is a control beside the row's text, not one nested inside the row. */}
      <div role={grid ? 'grid' : undefined} aria-label={grid ? 'Contacts' : undefined} aria-rowcount={grid && answer ? answer.total + 1 : undefined}
        aria-colcount={grid ? columns : undefined} aria-multiselectable={grid && canManage ? true : undefined} data-testid="contacts-grid">
        <div className={styles.head} style={{ gridTemplateColumns: template }} role={grid ? 'row' : undefined} aria-rowindex={grid ? 1 : undefined}>
          <span role={head}>{canManage ? <input ref={headerBox} type="checkbox" aria-label="Select every contact on this page" disabled={ids.length === 0} checked={allSelected}
            onChange={() => p.select(allSelected ? [] : ids)} data-testid="select-page" /> : null}</span>
          <span role={head}>Contact</span>
          {showCompany ? <span role={head}>Company</span> : null}
          {showLinkedBy ? <span role={head}>Linked by</span> : null}
          <span role={head}>Audiences</span>
          <span role={head}>Status</span>
          <span role={head}>Added</span>
        </div>
        <PeopleTableBody p={p} columns={columns} template={template} showCompany={showCompany} showLinkedBy={showLinkedBy} roving={roving} onRowKey={rowKeys} onOpen={openRow} />
      </div>
      <PeoplePager p={p} />
    </div>
  );
}
