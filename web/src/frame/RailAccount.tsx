// The chosen address at the foot of the rail, with the settings button.
import { translate } from '../catalog/catalog';
import { appStore, useApp } from './appStore';
import type { AccountView } from '../bridge/types';
import { Avatar, IconButton } from '../ui';
import styles from './RailAccount.module.css';

export function RailAccount({ accounts }: { accounts: AccountView[] }) {
  const chosen = useApp((s) => s.accountId);
  const account = accounts.find((a) => a.id === chosen) ?? accounts[0];
  return (
    <div className={styles.railAccount} data-testid="rail-account">
      {account ? (
        <>
          <Avatar name={account.displayName || account.address} color={account.color} size={28} />
          <div className={styles.box2}>
            <div className={styles.strong}>{account.displayName || account.address}</div>
            <div className={styles.address}>{account.address}</div>
          </div>
        </>
      ) : (
        <div className={styles.grow} />
      )}
      <IconButton icon="settings" title={translate('settings.title')} box={28} onClick={() => appStore.getState().set({ settingsOpen: true })} />
    </div>
  );
}
