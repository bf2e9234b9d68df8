// One signed-in address in the rail, with its unread count or its locked state.
import { translate } from '../catalog/catalog';
import { appStore, useApp } from '../frame/appStore';
import type { AccountView } from '../bridge/types';
import { Icon } from '../ui';
import { RailItem } from './RailItem';
import styles from './AddressItem.module.css';

export function AddressItem({ account, level }: { account: AccountView; level: number }) {
  const chosen = useApp((s) => s.accountId);
  const sandbox = useApp((s) => s.sandboxId);
  const active = account.state === 'active';
  const local = account.address.split('@')[0];
  return (
    <RailItem current={!sandbox && chosen === account.id} onClick={() => appStore.getState().setAccount(account.id)} height={26} indent={level} title={account.address}>
      <Icon className={styles.addressIcon} name={active ? 'mail' : 'shield'} size={15} />
      <span className={styles.localPart}>{local}@</span>
      {active ? (account.unread ? <span className={styles.count}>{account.unread}</span> : null) : <span className={styles.count}>{translate('mailboxes.locked')}</span>}
    </RailItem>
  );
}
