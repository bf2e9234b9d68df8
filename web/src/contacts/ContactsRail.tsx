// The Contacts tab's rail: People, Companies, the enrichment agent and the
// backup, with the counts of the workspace and its e-mail at the foot.
import { useEffect } from 'react';
import { skipToken, useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { useApp } from '../frame/appStore';
import { Icon, SectionLabel } from '../ui';
import { workspaceChangedEvent } from '../workspace';
import { ContactsLink } from './ContactsLink';
import { useRouterValue } from './contactsRouter';
import { routes, sectionOf, type Section } from './routes';
import { useContactsAccount } from './sandboxes';
import { contactsTotalKey, railPeopleCount } from './railCounts';
import styles from './ContactsRail.module.css';

const refreshDelayMs = 300;

/** Every workspace change restarts one timer; when it fires the counts are asked again. */
function useRefreshOnChange() {
  const client = useQueryClient();
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onChange = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        // The People list's own total is from before the change: the fresh count stands until the list reads again.
        void client.resetQueries({ queryKey: ['contactsTotal'] });
        void client.invalidateQueries({ queryKey: ['contactAudiences'] });
        void client.invalidateQueries({ queryKey: ['companies'] });
      }, refreshDelayMs);
    };
    window.addEventListener(workspaceChangedEvent, onChange);
    return () => {
      clearTimeout(timer);
      window.removeEventListener(workspaceChangedEvent, onChange);
    };
  }, [client]);
}

const items: { section: Section; icon: string; label: string; to: string }[] = [
  { section: 'people', icon: 'users', label: 'contacts.people', to: routes.people },
  { section: 'companies', icon: 'globe', label: 'contacts.companies', to: routes.companies },
  { section: 'agent', icon: 'spark', label: 'contacts.enrichmentAgent', to: routes.agent },
  { section: 'backup', icon: 'download', label: 'contacts.backup', to: routes.backup },
];

export function ContactsRail() {
  const accountId = useApp((s) => s.accountId);
  const account = useContactsAccount();
  const signedIn = Boolean(account.data);
  const section = useRouterValue(sectionOf);
  const audiences = useQuery({ queryKey: ['contactAudiences', accountId], queryFn: () => engineApi.contactAudiences(accountId), enabled: signedIn });
  const companies = useQuery({ queryKey: ['companies', accountId, ''], queryFn: () => engineApi.companies(accountId, null), enabled: signedIn });
  // Only read from the cache: the People list leaves its total there.
  const listTotal = useQuery<number>({ queryKey: contactsTotalKey(accountId), queryFn: skipToken });
  useRefreshOnChange();
  const counts: Partial<Record<Section, number | null>> = {
    people: railPeopleCount(audiences.data, listTotal.data),
    companies: companies.data?.total ?? null,
  };
  const email = account.data?.email;
  return (
    <nav aria-label={translate('contacts.rail')} className={`ov-rail-scroll ${styles.nav}`} data-testid="contacts-rail">
      <SectionLabel>{translate('contacts.rail')}</SectionLabel>
      {items.map((item) => {
        const count = signedIn ? counts[item.section] : null;
        return (
          <ContactsLink key={item.section} to={item.to} className={`ornevo-nav-item ov-rail-item ${styles.item}`}
            aria-current={signedIn && section === item.section ? 'page' : undefined} data-testid={`contacts-rail-${item.section}`}>
            <Icon name={item.icon} size={15} />
            <span className={styles.label}>{translate(item.label)}</span>
            {count !== null && count !== undefined ? <span className={styles.count}>{count.toLocaleString('en-US')}</span> : null}
          </ContactsLink>
        );
      })}
      {email ? <div className={styles.foot} title={email} data-testid="contacts-rail-from">{translate('contacts.from', { email })}</div> : null}
    </nav>
  );
}
