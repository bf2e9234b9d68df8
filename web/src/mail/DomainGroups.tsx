// The rail's addresses grouped by domain, each group folding.
import { translate } from '../catalog/catalog';
import type { AccountView } from '../bridge/types';
import { activeUnread, domainGroups } from './railGroups';
import { AddressItem } from './AddressItem';
import styles from './DomainGroups.module.css';

export function DomainGroups({ accounts, level, expanded, onToggle }: { accounts: AccountView[]; level: number; expanded: string[]; onToggle: (domain: string) => void }) {
  return (
    <>
      {domainGroups(accounts).map((g) => {
        const open = expanded.includes(g.domain);
        const unread = activeUnread(g.addresses);
        const name = translate('mailboxes.domainTitle', { domain: g.domain });
        return (
          <div role="group" aria-label={name} key={g.domain}>
            <button type="button" className={`ornevo-nav-item ov-rail-item ${styles.domainItem}`} onClick={() => onToggle(g.domain)} title={name}
              aria-expanded={open}
              style={{ padding: `0 8px 0 ${10 + 16 * level}px` }}>
              <span aria-hidden="true">{open ? '▾' : '▸'}</span>
              <span className={styles.domain}>{translate('mailboxes.domain', { domain: g.domain })}</span>
              {unread ? <span className={styles.pill} aria-hidden="true">{unread}</span> : null}
              {/* Named by what it shows (aria-expanded says open or closed); the count is read as words. */}
              {unread ? <span className="ov-visually-hidden">, {translate('list.unread', { count: unread })}</span> : null}
            </button>
            {open ? g.addresses.map((a) => <AddressItem key={a.id} account={a} level={level + 1} />) : null}
          </div>
        );
      })}
    </>
  );
}
