// The addresses signed in through one Ornevo account, under its folding heading.
import { type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { fetchWorkspaceName } from './workspaceName';
import { activeUnread, type AccountGroup } from './railGroups';
import styles from './MailboxGroup.module.css';

export function MailboxGroup({ group, open, onToggle, children }: { group: AccountGroup; open: boolean; onToggle: () => void; children: ReactNode }) {
  const title = group.account ? translate('mailboxes.accountTitle', { account: group.account }) : translate('mailboxes.ownPasswordTitle');
  const who = group.account ?? translate('mailboxes.ownPassword');
  const unread = activeUnread(group.addresses);
  const reader = group.account ? group.addresses.find((a) => a.state === 'active') : undefined;
  const workspace = useQuery({
    queryKey: ['workspaceName', reader?.id],
    queryFn: () => (reader ? fetchWorkspaceName(reader.id) : Promise.resolve(null)),
    enabled: Boolean(reader),
    staleTime: 600_000,
    retry: false,
  });
  const name = workspace.data ?? null;
  return (
    <div role="group" aria-label={title}>
      <button type="button" className={`ornevo-nav-item ov-rail-item ${styles.groupItem}`} onClick={onToggle} title={translate(open ? 'mailboxes.accountCollapse' : 'mailboxes.accountExpand', { account: who })}
        aria-expanded={open}>
        <span className={styles.addressIcon} aria-hidden="true">{open ? '▾' : '▸'}</span>
        <span className={styles.who}>
          <span className={styles.name}>{name ?? who}</span>
          {name && group.account ? <span className={styles.account}>{group.account}</span> : null}
        </span>
        {unread ? <span className={styles.pill} aria-hidden="true">{unread}</span> : null}
        {/* Named by what it shows, so speech input can say it; the count is read as words. */}
        {unread ? <span className="ov-visually-hidden">, {translate('list.unread', { count: unread })}</span> : null}
      </button>
      {open ? children : null}
    </div>
  );
}
