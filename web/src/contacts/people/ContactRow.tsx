// One row of the people list: the person, their company and how it was linked, their audiences,
// status and when they were added. Ticking the box selects the row without opening it.
import type { HTMLAttributes, KeyboardEvent } from 'react';
import { Badge } from '../../ui';
import type { Contact } from '../../workspace';
import { CompanyMark, ContactAvatar } from '../common';
import { formatAddedDate, statusKinds, statusText } from './people';
import styles from './PeopleList.module.css';

const linkedBy = (c: Contact) =>
  c.companyLink === 'domain' ? 'Email domain' : c.companyLink === 'manual' ? 'By hand'
    : c.company && !['removed', 'personal', 'nomatch', ''].includes(c.companyLink) ? c.companyLink : null;

export interface ContactRowProps {
  contact: Contact;
  /** Its place in the whole list, from 0. */
  position: number;
  template: string;
  selected: boolean;
  canSelect: boolean;
  showCompany: boolean;
  showLinkedBy: boolean;
  item: HTMLAttributes<HTMLElement>;
  onKeyDown: (id: string, e: KeyboardEvent<HTMLElement>) => void;
  onOpen: (id: string) => void;
  onToggle: (id: string) => void;
}

export function ContactRow({ contact: c, position, template, selected, canSelect, showCompany, showLinkedBy, item, onKeyDown, onOpen, onToggle }: ContactRowProps) {
  const names = c.audiences.map((a) => a.name).join(', ');
  return (
    // A row of the grid, named by the person and address; the header is row 1, so the first contact is row 2.
    <div {...item} aria-label={c.name ? `${c.name}, ${c.email}` : c.email} aria-rowindex={position + 2}
      aria-selected={canSelect ? selected : undefined}
      onKeyDown={(e) => onKeyDown(c.id, e)} className={styles.row} style={{ gridTemplateColumns: template }}
      data-testid="contact-row" data-contact={c.email} data-selected={selected ? '' : undefined}
      onClick={() => onOpen(c.id)}>
      <span role="gridcell" onClick={(e) => e.stopPropagation()}>
        {canSelect ? <input type="checkbox" tabIndex={-1} aria-label={`Select ${c.name || c.email}`} checked={selected} onChange={() => onToggle(c.id)} data-testid="contact-select" /> : null}
      </span>
      <span role="gridcell" className={styles.who}>
        <ContactAvatar name={c.name || c.email} colorIndex={position} logoUrl={c.company?.logoUrl} companyName={c.company?.name} />
        <span className={styles.whoText}>
          <span className={styles.nameLine}>
            <span className={styles.name} title={c.name || c.email}>{c.name || c.email}</span>
            {c.role ? <span className={styles.role} title={c.role} data-testid="contact-role">{c.role}</span> : null}
          </span>
          <span className={styles.email} title={c.email} data-testid="contact-email">{c.email}</span>
        </span>
      </span>
      {showCompany ? (
        <span role="gridcell" className={styles.company} data-testid="contact-company">
          {c.company ? <><CompanyMark color={c.company.color} mono={c.company.mono} size={20} logoUrl={c.company.logoUrl} /><span className={styles.ellipsis} title={c.company.name}>{c.company.name}</span></> : <span className={styles.muted}>—</span>}
        </span>
      ) : null}
      {showLinkedBy ? (
        <span role="gridcell" data-testid="contact-linked-by">{linkedBy(c) ?? <Badge kind="amber">not linked</Badge>}</span>
      ) : null}
      <span role="gridcell" className={styles.tags} data-testid="contact-audiences" title={names}>
        {c.audiences.length === 0 ? <span className={styles.muted}>None</span> : (
          <>
            {c.audiences.slice(0, 2).map((a) => <span key={a.id} className={styles.tag}><span className={styles.tagDot} style={{ background: a.color }} /><span className={styles.ellipsis}>{a.name}</span></span>)}
            {c.audiences.length > 2 ? <span className={styles.muted}>+{c.audiences.length - 2}</span> : null}
          </>
        )}
      </span>
      <span role="gridcell" className={styles.ellipsis} title={c.status}><Badge kind={statusKinds[c.status]}>{statusText(c.status)}</Badge></span>
      <span role="gridcell" className={styles.muted}>{formatAddedDate(c.createdAt)}</span>
    </div>
  );
}
