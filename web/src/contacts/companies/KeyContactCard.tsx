// The key contact: the most senior person the sources name, how to reach them with how sure the
// address is, and adding them as a contact.
import { useState } from 'react';
import { useApp } from '../../frame/appStore';
import { Badge, Button, Icon } from '../../ui';
import { ApiError, contactsApi, useWrite, writeErrorText } from '../../workspace';
import { routes } from '../routes';
import type { CompanyCardProps } from './companySlots';
import { confidenceBadge, researchOf } from './research';
import { ResearchCard, Source } from './ResearchCard';
import styles from './ResearchCards.module.css';

export function KeyContactCard({ company, view, addPeopleReason }: CompanyCardProps) {
  const accountId = useApp((s) => s.accountId);
  const research = researchOf(company.research);
  const person = research.topContact?.person ?? null;
  const email = research.topContact?.email ?? null;
  const address = email?.address ?? '';
  const [added, setAdded] = useState<string | null>(null);
  const known = !!address && view.people.some((p) => p.email.toLowerCase() === address.toLowerCase());
  const badge = confidenceBadge(email);
  const named = research.people ?? [];
  const name = person?.name || email?.person || view.name;
  // The new contact is linked to the company by its domain, so the company is read again.
  const add = useWrite(() => contactsApi.create({ name, email: address, ...(person?.title ? { role: person.title.slice(0, 120) } : {}), audienceIds: [] }), {
    invalidates: () => [['wsCompany', accountId, company.id], ['wsContacts', accountId]],
    onDone: () => setAdded(`${name || address} is now a contact.`),
    leftBehind: () => ({ what: `the new contact ${address}`, back: routes.company(company.id) }),
    failedText: 'Could not add the contact.',
  });
  const failed = add.error ? (add.error instanceof ApiError && add.error.status === 409 ? `${address} is already a contact.` : writeErrorText(add.error, 'Could not add the contact.')) : null;
  const note = failed ? { text: failed, ok: false } : added ? { text: added, ok: true } : null;
  return (
    <ResearchCard title="Key contact" testId="company-key-contact" hint="The most senior person the sources name, and how to reach them.">
      {person ? <p className={styles.person}><b>{person.name}</b>{person.title ? <span className={styles.muted}> · {person.title}</span> : null} <Source source={person.source} /></p> : null}
      {address ? (
        <>
          <p className={styles.address}>
            <code>{address}</code>
            {badge ? <Badge kind={badge[1]}>{badge[0]}</Badge> : null}
            <button type="button" className={styles.copy} title="Copy address" aria-label={`Copy ${address}`} onClick={() => void navigator.clipboard?.writeText(address).catch(() => undefined)}>
              <Icon name="copy" size={14} />
            </button>
          </p>
          {email?.why ? <p className={styles.hint}>{email.why}</p> : null}
          {known ? <Badge kind="green">already a contact</Badge> : (
            <Button variant="secondary" icon="userplus" disabled={add.isPending || addPeopleReason !== null} disabledReason={addPeopleReason}
              onClick={() => { setAdded(null); add.mutate(); }} data-testid="key-contact-add">{add.isPending ? 'Adding…' : 'Add as contact'}</Button>
          )}
        </>
      ) : person ? <p className={styles.muted}>No address was found for this person.</p> : <p className={styles.muted}>Nobody was named. Add the company’s team or imprint page as a source and Re-enrich.</p>}
      {note ? <p className={note.ok ? styles.ok : styles.error} role={note.ok ? 'status' : 'alert'} data-testid="key-contact-note">{note.text}</p> : null}
      {named.length > 1 ? (
        <details data-testid="research-people">
          <summary>{named.length} people named in the sources</summary>
          <ul className={styles.list}>{named.map((p, i) => <li key={i}>{p.name}{p.title ? ` · ${p.title}` : ''} <Source source={p.source} /></li>)}</ul>
        </details>
      ) : null}
    </ResearchCard>
  );
}
