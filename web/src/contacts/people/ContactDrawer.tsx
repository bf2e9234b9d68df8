// One contact at the side of the list: role and phone edited in place, and its company link explained
// and changed by hand.
import { useEffect, useRef } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Badge, Button, Drawer, SelectField } from '../../ui';
import { contactsApi, useWrite, workspaceQueries, writeErrorText, type Contact } from '../../workspace';
import { CompanyMark, ContactAvatar } from '../common';
import { contactsRouter } from '../contactsRouter';
import { InlineTextEdit } from './InlineTextEdit';
import { formatAddedDate, linkExplanation, statusKinds, statusText } from './people';
import { routes } from '../routes';
import { useModalDrawer } from '../useModalDrawer';
import styles from './ContactDrawer.module.css';

const companyStatus: Record<string, [string, string]> = {
  enriched: ['enriched', 'green'],
  needs_review: ['needs review', 'amber'],
  not_enriched: ['not enriched', 'gray'],
};

/** The way back to a contact's drawer from anywhere in the tab: the list searched for the address, the contact open. */
const drawerRoute = (c: Contact) => `${routes.people}?q=${encodeURIComponent(c.email)}&open=${encodeURIComponent(c.id)}`;

export interface ContactDrawerProps {
  contact: Contact | null;
  onClose: () => void;
  onChange: (contact: Contact) => void;
  /** A change was saved but its answer did not read: the list reads the contact again. */
  onStale: () => void;
  linkReason: string | null;
  editReason: string | null;
  onDelete?: (contact: Contact) => void;
}

export function ContactDrawer({ contact, onClose, onChange, onStale, linkReason, editReason, onDelete }: ContactDrawerProps) {
  const accountId = useApp((s) => s.accountId);
  const open = contact !== null;
  // Linked even when the answer does not read: the list reads the contact again.
  const linking = useWrite(({ contact: c, change }: { contact: Contact; change: { companyId: string | null } | { mode: 'auto' } }) => contactsApi.setCompany(c.id, change), {
    onDone: ({ answer }) => (answer ? onChange(answer) : onStale()),
    shown: open,
    leftBehind: ({ contact: c }) => ({ what: `the company of ${c.name || c.email}`, back: drawerRoute(c) }),
    failedText: 'Could not save the company.',
  });
  const companies = useQuery({ ...workspaceQueries.companyChoices(accountId), enabled: open, gcTime: 0 });
  const saving = linking.isPending;
  const error = linking.error ? writeErrorText(linking.error, 'Could not save the company.')
    : companies.error ? `The companies could not be loaded to pick from: ${writeErrorText(companies.error, 'try again in a moment.')}` : null;
  const { reset } = linking;
  useEffect(() => reset(), [contact?.id, reset]);
  const inside = useRef<HTMLDivElement>(null);
  useModalDrawer(inside, open, onClose, contact ? contact.name || contact.email : 'Contact');
  if (!contact) return null;

  const link = (change: { companyId: string | null } | { mode: 'auto' }) => linking.mutate({ contact, change });
  // eslint-disable-next-line ov/writes-in-hook -- InlineTextEdit runs the save through its own useWrite, named by its leftAs
  const save = (field: 'role' | 'phone') => (value: string | null) => contactsApi.update(contact.id, field === 'role' ? { role: value } : { phone: value });
  // Saved even when the answer does not read: the list reads the contact again.
  const saved = (answer: Contact | null) => (answer ? onChange(answer) : onStale());

  const name = contact.name || contact.email;
  const back = drawerRoute(contact);
  const leftAs = (field: 'role' | 'phone') => ({ what: `the ${field} of ${name}`, back, field: `contact:${contact.id}:${field}` });
  const company = contact.company;
  const loaded = companies.data ?? [];
  const status = company ? companyStatus[company.status] : undefined;
  const facts = company ? [company.category, company.city].filter(Boolean).join(' · ') : '';
  const title = (
    <span className={styles.title}>
      <ContactAvatar name={contact.name} colorIndex={0} size={28} logoUrl={company?.logoUrl} companyName={company?.name} />
      {contact.name}
    </span>
  );
  return (
    <Drawer open={open} onClose={onClose} title={title} width={400}>
      <div ref={inside} className={styles.body} data-testid="contact-drawer" data-contact={contact.email}>
        <dl className={styles.grid}>
          <dt>Email</dt><dd className={styles.mono}>{contact.email}</dd>
          <dt>Role</dt>
          <dd><InlineTextEdit value={contact.role} label="role" placeholder="Head of e-commerce" emptyText="No role yet" maxLength={120} onSave={save('role')} onSaved={saved} blockedReason={editReason} testId="contact-drawer-role" leftAs={leftAs('role')} /></dd>
          <dt>Phone</dt>
          <dd><InlineTextEdit value={contact.phone} label="phone" placeholder="+44 20 7946 0958" emptyText="No phone yet" maxLength={40} onSave={save('phone')} onSaved={saved} blockedReason={editReason} testId="contact-drawer-phone" leftAs={leftAs('phone')} /></dd>
          <dt>Status</dt><dd><Badge kind={statusKinds[contact.status]}>{statusText(contact.status)}</Badge></dd>
          <dt>Added</dt><dd>{formatAddedDate(contact.createdAt)}</dd>
        </dl>
        {contact.heldOutOfMarketing ? (
          <p className={styles.note} data-testid="contact-held-out-note">Found by enrichment — not in any audience, so no broadcast, segment or automation reaches them. Add them to an audience to include them.</p>
        ) : null}
        <hr className={styles.divider} />
        <h2 className={styles.section}>Company</h2>
        {company ? (
          <div className={styles.card} data-testid="contact-drawer-company">
            <CompanyMark color={company.color} mono={company.mono} size={36} logoUrl={company.logoUrl} />
            <div className={styles.cardText}>
              <span className={styles.cardName}>{company.name}</span>
              <span className={styles.cardFacts}><span className={styles.mono}>{company.domain}</span> · {facts || 'not enriched yet'}</span>
            </div>
            {status ? <Badge kind={status[1]}>{status[0]}</Badge> : null}
          </div>
        ) : null}
        <p className={styles.how} data-testid="contact-drawer-how">{linkExplanation(contact)}</p>
        <SelectField id="contact-drawer-company-select" label="Company" value={company?.id ?? ''}
          disabled={saving || companies.isLoading || linkReason !== null} title={linkReason ?? undefined}
          hint={linkReason ?? 'Pick a company to link by hand. Your choice overrides the email-domain match.'} error={error ?? undefined}
          onChange={(e) => link({ companyId: e.target.value || null })}>
          <option value="">No company</option>
          {company && !loaded.some((c) => c.id === company.id) ? <option value={company.id}>{company.name} · {company.domain}</option> : null}
          {loaded.map((c) => <option key={c.id} value={c.id}>{c.name} · {c.domain}</option>)}
        </SelectField>
        {(contact.companyLink === 'manual' || contact.companyLink === 'removed') && linkReason === null ? (
          <button type="button" className={styles.linkButton} disabled={saving} onClick={() => link({ mode: 'auto' })}>Match by email domain again</button>
        ) : null}
        {company ? (
          <div className={styles.buttons}>
            <Button variant="secondary" onClick={() => contactsRouter.push(routes.company(company.id))}>Open company</Button>
            <Button icon="send" onClick={() => contactsRouter.push(`${routes.company(company.id)}?write=${encodeURIComponent(contact.id)}`)}>Write email</Button>
          </div>
        ) : null}
        {onDelete ? (
          <>
            <hr className={styles.divider} />
            <Button variant="secondary" icon="trash" onClick={() => onDelete(contact)} data-testid="contact-drawer-delete">Delete contact</Button>
          </>
        ) : null}
      </div>
    </Drawer>
  );
}
