// The people of a company on its page, each with a button to write to them.
import { Badge } from '../../ui';
import { ContactAvatar } from '../common';
import { ContactsLink } from '../ContactsLink';
import { type CompanyView } from './companies';
import { routes } from '../routes';
import styles from './CompanyPage.module.css';

const personKinds: Record<string, string> = { subscribed: 'green', unsubscribed: 'gray', bounced: 'red' };

export function PeopleCard({ view, openCompose }: { view: CompanyView; openCompose: (id: string | null) => void }) {
  const domains = view.autoLinkDomains.length > 0 ? view.autoLinkDomains : [view.domain];
  const newFound = view.peopleFound.some((p) => p.status === 'new');
  return (
    <section className={styles.card} data-testid="company-people" aria-label={`People at ${view.name}`}>
      <div className={styles.cardHead}><h2 className={styles.cardTitle}>People at {view.name}</h2><span className={styles.cardNote}>{view.peopleCount.toLocaleString('en-US')}</span></div>
      {view.people.length === 0 ? (
        <p className={styles.muted}>Nobody is linked yet. Contacts with an {domains.map((d) => `@${d}`).join(' or ')} address are linked automatically.{newFound ? ' Or add someone from People found.' : ''}</p>
      ) : (
        <ul className={styles.people}>
          {view.people.map((p, i) => (
            <li key={p.id}>
              <button type="button" className={styles.person} data-person={p.email} title="Write to this person" onClick={() => openCompose(p.id)}>
                <ContactAvatar name={p.name || p.email} colorIndex={i} size={30} logoUrl={view.logo?.url} companyName={view.name} />
                <span className={styles.personText}>
                  <span className={styles.personName}>{p.name || p.email}</span>
                  <span className={styles.muted}>{[p.role, p.email, p.phone].filter(Boolean).join(' · ')}</span>
                  {p.heldOutOfMarketing ? (
                    <span className={styles.heldOut} data-testid="company-person-held-out"
                      title="Found by enrichment — not in any audience, so no broadcast, segment or automation reaches them. Add them to an audience to include them.">Found by enrichment · not in any audience yet</span>
                  ) : null}
                </span>
                <Badge kind={personKinds[p.status] ?? 'gray'}>{p.status}</Badge>
              </button>
            </li>
          ))}
        </ul>
      )}
      {view.peopleCount > view.people.length && view.people.length > 0 ? <p className={styles.hint}>Showing the newest {view.people.length} of {view.peopleCount.toLocaleString('en-US')}.</p> : null}
      <p className={styles.hint}>{domains.length > 1 ? `Linked automatically by the email domains ${domains.join(' and ')}.` : `Linked automatically by the email domain ${domains[0]}.`}</p>
      <ContactsLink to={routes.unlinkedPeople}>Link a contact</ContactsLink>
    </section>
  );
}
