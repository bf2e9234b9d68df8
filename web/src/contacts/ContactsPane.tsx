// The Contacts tab's main pane: nothing while the workspace account is asked
// for, the sign-in gate without one, else the page of the current location.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { useApp } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import { dragRegion } from '../frame/chrome';
import { ContactsBackupCard } from './importBackup';
import { ContactsSignInGate } from './ContactsSignInGate';
import { LeftWriteNotices } from './LeftWriteNotices';
import { workspaceQueries } from '../workspace';
import { contactsRouter, useRouterValue } from './contactsRouter';
import { PeopleList } from './people';
import { CompaniesList } from './companies';
import { CompanyPage } from './companies';
import { EnrichmentAgentPage } from './enrichment';
// Fills the company page's slots with the offers, writing and Company AI pieces.
import './companyai';
import { companyIdOf, pathOf, routes, sectionOf } from './routes';
import { useContactsAccount } from './sandboxes';
import { WorkspaceUserProvider } from './workspaceUser';
import styles from './ContactsPane.module.css';

export function ContactsPane({ desk }: { desk: Desk }) {
  const account = useContactsAccount();
  if (account.isPending) return <div className={styles.pane} data-testid="contacts-pane-loading" />;
  if (!account.data) return <ContactsSignInGate desk={desk} />;
  return (
    <WorkspaceUserProvider>
      <SignedInPane desk={desk} />
    </WorkspaceUserProvider>
  );
}

function SectionIntro({ title, text }: { title: string; text: string }) {
  return (
    <>
      <h1 className={styles.heading}>{translate(title)}</h1>
      <p className={styles.text}>{translate(text)}</p>
    </>
  );
}

function SignedInPane({ desk }: { desk: Desk }) {
  const accountId = useApp((s) => s.accountId);
  const path = useRouterValue(pathOf);
  const section = useRouterValue(sectionOf);
  const companyId = useRouterValue(companyIdOf);
  const main = useRef<HTMLElement>(null);
  useEffect(() => {
    main.current?.scrollTo?.({ top: 0 });
  }, [path]);

  let content;
  if (section === 'agent')
    content = (
      <>
        <SectionIntro title="contacts.enrichmentAgent" text="contacts.enrichmentAgent.text" />
        <EnrichmentAgentPage />
      </>
    );
  else if (section === 'backup') content = (
    <>
      <SectionIntro title="contacts.backup" text="contacts.backup.text" />
      <ContactsBackupCard />
    </>
  );
  else if (companyId !== null) content = <CompanyPage key={companyId} companyId={companyId} />;
  else content = <ContactsPage companies={section === 'companies'} />;

  // The pointer's back and forward buttons walk the tab's own history (the window's never grows).
  const onMouseUp = (e: React.MouseEvent) => {
    if (e.button !== 3 && e.button !== 4) return;
    e.preventDefault();
    if (e.button === 3) contactsRouter.back();
    else contactsRouter.forward();
  };

  return (
    <div className={styles.pane} data-testid="contacts-pane" onMouseUp={onMouseUp}>
      {desk === 'win' ? <div className={styles.drag} data-ov-drag="" onMouseDown={dragRegion} /> : null}
      <section ref={main} className={styles.main} aria-label={translate(companyId !== null ? 'contacts.companies' : 'contacts.rail')}>
        <LeftWriteNotices />
        <div key={accountId ?? 'all'} data-testid={`contacts-section-${section}`}>{content}</div>
      </section>
    </div>
  );
}

/** The People and Companies tabs of the Contacts page, each with its count. */
function ContactsPage({ companies }: { companies: boolean }) {
  // The tab shown reports its own total; the other one's comes from a read of its own.
  const accountId = useApp((s) => s.accountId);
  const audienceTotal = useQuery({ ...workspaceQueries.audiences(accountId, 'total'), select: (a) => a.totalContacts });
  const companyTotal = useQuery({ ...workspaceQueries.companies(accountId), select: (l) => l.total });
  const [reported, setReported] = useState<{ people: number | null; companies: number | null }>({ people: null, companies: null });
  const counts = { people: reported.people ?? audienceTotal.data ?? null, companies: reported.companies ?? companyTotal.data ?? null };
  const onPeople = useCallback((n: number) => setReported((c) => ({ ...c, people: n })), []);
  const onCompanies = useCallback((n: number) => setReported((c) => ({ ...c, companies: n })), []);
  const tabs: [boolean, string, string, number | null][] = [
    [false, translate('contacts.people'), routes.people, counts.people],
    [true, translate('contacts.companies'), routes.companies, counts.companies],
  ];
  return (
    <>
      <div role="tablist" aria-label="Contacts" className={styles.tabs}>
        {tabs.map(([isCompanies, label, to, n]) => (
          <button key={to} type="button" role="tab" className={styles.tab} aria-selected={companies === isCompanies} data-testid={isCompanies ? 'contacts-switch-companies' : 'contacts-switch-people'}
            onClick={() => contactsRouter.navigate(to, true)}>
            {label}<span className={styles.tabCount}>{n === null ? '…' : n.toLocaleString('en-US')}</span>
          </button>
        ))}
      </div>
      {companies ? <CompaniesList onTotalChange={onCompanies} /> : <PeopleList onTotal={onPeople} />}
    </>
  );
}
