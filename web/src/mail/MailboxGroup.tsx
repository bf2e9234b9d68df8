// The addresses signed in through one Ornevo account, under its folding heading.
import { type ReactNode } from 'react';
import { translate } from '../catalog/catalog';
import { activeUnread, type AccountGroup } from './railGroups';
import styles from './MailboxGroup.module.css';

export function MailboxGroup({ group, open, onToggle, children }: { group: AccountGroup; open: boolean; onToggle: () => void; children: ReactNode }) {
  const title = group.account ? translate('mailboxes.accountTitle', { account: group.account }) : translate('mailboxes.ownPasswordTitle');
  const who = group.account ?? translate('mailboxes.ownPassword');
  const unread = activeUnread(group.addresses);
  return (
    <div role="group" aria-label={title}>
      <button type="button" className={`ornevo-nav-item ov-rail-item ${styles.groupItem}`} onClick={onToggle} title={title} aria-expanded={open}
        aria-label={translate(open ? 'mailboxes.accountCollapse' : 'mailboxes.accountExpand', { account: who })}>
        <span className={styles.addressIcon} aria-hidden="true">{open ? '▾' : '▸'}</span>
        <span className={styles.who}>{who}</span>
        {unread ? <span className={styles.pill}>{unread}</span> : null}
      </button>
      {open ? children : null}
    </div>
  );
}
