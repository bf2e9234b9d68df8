// The Mail tab's rail: folders, the mailboxes grouped by account and domain,
// the sandboxes and the labels.
import { useState } from 'react';
import { translate } from '../catalog/catalog';
import { appStore, useApp } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import type { AccountView } from '../bridge/types';
import type { Sandbox } from '../workspace';
import { folders, folderName } from './folders';
import { storageKeys } from '../shared/storage';
import { Button, Icon, SectionLabel, cx } from '../ui';
import { openNewDraft } from '../frame/openDraft';
import { accountGroups, activeUnread, readSections, readTextList, showsAccountGroups, toggleIn, writeJson } from './railGroups';
import styles from './MailRail.module.css';
import { RailItem } from './RailItem';
import { RailSectionToggle } from './RailSectionToggle';
import { DomainGroups } from './DomainGroups';
import { MailboxGroup } from './MailboxGroup';

/** The sandboxes query as the rail shows it: none until it answered or failed. */
export interface RailSandboxes {
  list: Pick<Sandbox, 'id' | 'name' | 'color' | 'unread' | 'inboxAddress'>[] | undefined;
  /** How many sandboxes the service sent in a form this page cannot read. */
  unreadable: number;
  failed: boolean;
}

export function MailRail({ desk, accounts, counts, labels, sandboxes }: {
  desk: Desk;
  accounts: AccountView[];
  counts: { folder: string; count: number }[];
  labels: { name: string; color: string }[];
  sandboxes?: RailSandboxes;
}) {
  const folder = useApp((s) => s.folder);
  const sandbox = useApp((s) => s.sandboxId);
  const chosen = useApp((s) => s.accountId);
  const label = useApp((s) => s.label);
  const [sections, setSections] = useState(readSections);
  const [expanded, setExpanded] = useState(() => readTextList(storageKeys.expandedDomains));
  const [collapsed, setCollapsed] = useState(() => readTextList(storageKeys.collapsedAccounts));
  const unread = activeUnread(accounts);
  const groups = accountGroups(accounts);

  const toggleSection = (name: 'mailboxes' | 'sandboxes') => {
    const next = { ...sections, [name]: !sections[name] };
    setSections(next);
    writeJson(storageKeys.railSections, next);
  };
  const toggleDomain = (d: string) => {
    const next = toggleIn(expanded, d);
    setExpanded(next);
    writeJson(storageKeys.expandedDomains, next);
  };
  const toggleAccount = (key: string) => {
    const next = toggleIn(collapsed, key);
    setCollapsed(next);
    writeJson(storageKeys.collapsedAccounts, next);
  };

  return (
    <nav aria-label={translate('mailboxes.rail')} className={`ov-rail-scroll ${styles.rail}`}>
      {desk === 'win' ? (
        <Button className={styles.newMessage} icon="pencil" onClick={() => void openNewDraft()}>{translate('action.newMessage')}</Button>
      ) : null}
      {folders.map((f) => {
        const current = !sandbox && folder === f.id;
        const count = counts.find((c) => c.folder === f.id)?.count ?? 0;
        return (
          <RailItem key={f.id} current={current} onClick={() => appStore.getState().setFolder(f.id)} height={32} testId={`folder-${f.id}`}>
            <Icon className={cx(styles.folderIcon, current && styles.folderIconCurrent)} name={f.icon} size={17}  />
            <span className={styles.folderName}>{folderName(f.id)}</span>
            {count ? <span className={styles.count}>{count}</span> : null}
          </RailItem>
        );
      })}
      <RailSectionToggle label={translate('mailboxes.title')} open={sections.mailboxes} onToggle={() => toggleSection('mailboxes')}
        toggleLabel={translate(sections.mailboxes ? 'mailboxes.collapseAll' : 'mailboxes.expandAll')} count={unread} />
      {sections.mailboxes ? (
        <>
          <RailItem current={!sandbox && chosen === null} onClick={() => appStore.getState().setAccount(null)} height={28} title={translate('mailboxes.allTitle')} testId="mailboxes-all">
            <Icon className={styles.addressIcon} name="inbox" size={15} />
            <span className={styles.folderName}>{translate('mailboxes.all')}</span>
            {unread ? <span className={styles.count}>{unread}</span> : null}
          </RailItem>
          {showsAccountGroups(groups) ? (
            groups.map((g) => (
              <MailboxGroup key={g.key} group={g} open={!collapsed.includes(g.key)} onToggle={() => toggleAccount(g.key)}>
                <DomainGroups accounts={g.addresses} level={1} expanded={expanded} onToggle={toggleDomain} />
              </MailboxGroup>
            ))
          ) : (
            <DomainGroups accounts={accounts} level={0} expanded={expanded} onToggle={toggleDomain} />
          )}
          <button type="button" className={`ornevo-nav-item ov-rail-item ${styles.labelItem}`} onClick={() => appStore.getState().set({ addAccountOpen: true })}>
            <Icon name="plus" size={14} />
            {translate('mailboxes.add')}
          </button>
        </>
      ) : null}
      {sandboxes && (sandboxes.list || sandboxes.failed) ? (
        <div role="group" aria-label={translate('sandboxes.title')} data-testid="rail-sandboxes">
          <RailSectionToggle label={translate('sandboxes.title')} open={sections.sandboxes} onToggle={() => toggleSection('sandboxes')}
            toggleLabel={translate(sections.sandboxes ? 'sandboxes.collapse' : 'sandboxes.expand')}
            count={(sandboxes.list ?? []).reduce((sum, s) => sum + (s.unread || 0), 0)} />
          {sections.sandboxes ? (
            sandboxes.failed && !sandboxes.list ? <p className={styles.railNote}>{translate('sandboxes.failed')}</p>
            : !sandboxes.list?.length && !sandboxes.unreadable ? <p className={styles.railNote}>{translate('sandboxes.none')}</p>
            : [...(sandboxes.list ?? []).map((s) => (
              <RailItem key={s.id} current={sandbox === s.id} height={28} title={s.inboxAddress} testId={`rail-sandbox-${s.id}`}
                onClick={() => appStore.getState().set({ tab: 'mail', sandboxId: s.id, selectedId: null, draftId: null, flash: null, checked: [], mode: 'read' })}>
                <span className={styles.sandboxDot} style={{ background: s.color }} />
                <span className={styles.name}>{s.name}</span>
                {s.unread ? <span className={styles.count}>{s.unread}</span> : null}
              </RailItem>
            )), sandboxes.unreadable ? (
              <p key="unreadable" className={styles.railNote} role="alert" data-testid="rail-sandboxes-unreadable">
                {translate('sandboxes.unreadable', { count: sandboxes.unreadable })}
              </p>
            ) : null]
          ) : null}
        </div>
      ) : null}
      {labels.length > 0 ? (
        <>
          <SectionLabel>{translate('mailboxes.labels')}</SectionLabel>
          {labels.map((l) => (
            <RailItem key={l.name} current={!sandbox && label === l.name} height={30} onClick={() => appStore.getState().setLabel(label === l.name ? null : l.name)}>
              <span className={styles.labelDot} style={{ background: l.color }} />
              <span className={styles.name}>{l.name}</span>
            </RailItem>
          ))}
        </>
      ) : null}
    </nav>
  );
}
