// What the people grid holds below its head: the failure with Try again, placeholders while the
// first page is read, the empty states, or the rows (a row that did not read says so in its place).
import type { KeyboardEvent } from 'react';
import { Button, Icon } from '../../ui';
import { isUnreadable } from '../../workspace';
import { UnreadableRowNote } from '../UnreadableRowNote';
import type { RovingList } from '../useRovingList';
import { ContactRow } from './ContactRow';
import { pageSize } from './people';
import type { PeoplePage } from './usePeoplePage';
import styles from './PeopleList.module.css';

export interface PeopleTableBodyProps {
  p: PeoplePage;
  columns: number;
  template: string;
  showCompany: boolean;
  showLinkedBy: boolean;
  roving: RovingList;
  onRowKey: (id: string, e: KeyboardEvent<HTMLElement>) => void;
  onOpen: (id: string) => void;
}

export function PeopleTableBody({ p, columns, template, showCompany, showLinkedBy, roving, onRowKey, onOpen }: PeopleTableBodyProps) {
  const { answer, contacts, rows, q, link, chosen, reasons } = p;
  if (contacts.error) {
    return (
      <div className={styles.error} role="alert">
        <Icon name="close" size={20} />
        <span className={styles.errorTitle}>Couldn't load contacts</span>
        <span className={styles.errorText}>{contacts.error.message || 'Could not load contacts. Check that the API is running.'}</span>
        <Button variant="secondary" onClick={() => p.go(p.audience, p.page)}>Try again</Button>
      </div>
    );
  }
  if (!answer) return <div aria-busy="true">{Array.from({ length: 6 }, (_, i) => <div key={i} className={styles.placeholder} />)}</div>;
  if (rows.length === 0) {
    const [title, text] = q || link
      ? ['No contacts match', 'Try another name, email or company.']
      : chosen
        ? [`No contacts in ${chosen.name} yet`, 'Add a contact to this audience, or pick another audience above.']
        : ['No contacts yet', 'Add your first contact, or import an existing list as a CSV.'];
    return (
      <div className={styles.empty}>
        <span className={styles.emptyTitle}>{title}</span>
        <span className={styles.emptyText}>{text}</span>
        {!q && !link && !chosen ? (
          <span className={styles.actions}>
            <Button variant="secondary" icon="upload" disabled={reasons.import !== null} disabledReason={reasons.import} onClick={() => p.setDialog({ kind: 'import' })}>Import CSV</Button>
            <Button icon="plus" disabled={reasons.add !== null} disabledReason={reasons.add} onClick={() => p.setDialog({ kind: 'add' })}>Add contact</Button>
          </span>
        ) : null}
      </div>
    );
  }
  const offset = (answer.page - 1) * pageSize;
  return (
    <div {...roving.containerProps} className={styles.list} data-loading={contacts.isFetching ? '' : undefined} data-testid="contacts-rows">
      {rows.map((c, i) => isUnreadable(c) ? (
        <div role="row" key={`unreadable-${c.index}`} aria-rowindex={offset + i + 2}>
          <div role="gridcell" aria-colspan={columns}><UnreadableRowNote row={c} what="contact" /></div>
        </div>
      ) : (
        <ContactRow key={c.id} contact={c} position={offset + i} template={template} selected={p.selected.has(c.id)} canSelect={p.canManage}
          showCompany={showCompany} showLinkedBy={showLinkedBy} item={roving.itemProps(c.id)} onKeyDown={onRowKey} onOpen={onOpen} onToggle={p.toggle} />
      ))}
    </div>
  );
}
