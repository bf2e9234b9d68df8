// One signed-in address in the Accounts tab, opening to its aliases, devices and actions.
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import type { AccountView } from '../bridge/types';
import { Avatar, Button, cx } from '../ui';
import { domainOf } from '../shared/domains';
import { accountSummary } from './addresses';
import { newInboxTarget } from '../frame/newInbox';
import { AliasesBlock } from './AliasesBlock';
import { DevicesBlock } from './DevicesBlock';
import { DeleteAddress } from './DeleteAddress';
import styles from './AccountRow.module.css';
import { signOutOne } from './signOut';

export function AccountRow({ account, open, onToggle }: { account: AccountView; open: boolean; onToggle: () => void }) {
  const client = useQueryClient();
  const active = account.state === 'active';
  const locked = account.state === 'locked';
  const setAsk = async (on: boolean) => {
    await engineApi.setAskPassword(account.id, on).catch(() => {});
    void client.invalidateQueries({ queryKey: ['accounts'] });
  };
  return (
    <li className={styles.item}>
      <button type="button" aria-expanded={open} aria-controls={`account-${account.id}`} title={translate('settings.accountDetails', { address: account.address })}
        data-testid={`account-row-${account.address}`} onClick={onToggle} className={`ornevo-menu-item ${styles.accountRow}`}>
        <Avatar name={account.displayName || account.address} color={account.color} size={30} />
        <span className={styles.accountText}>
          <span className={cx(styles.mono, styles.address2)}>{account.address}</span>
          <span className={cx(styles.thisDevice, styles.summaryTone, locked && styles.summaryLocked)}>{accountSummary(account)}</span>
        </span>
        <span className={cx(styles.chevron, open && styles.chevronOpen)} aria-hidden="true">›</span>
      </button>
      {open ? (
        <div className={styles.accountDetail} id={`account-${account.id}`}>
          <label className={styles.notifyRow}>
            <span className={styles.deviceText}>
              {translate('signin.askPassword')}
              <span className={styles.askPasswordHint}>{translate('signin.askPasswordHint')}</span>
            </span>
            <input type="checkbox" role="switch" checked={account.askPassword} onChange={(e) => void setAsk(e.target.checked)} />
          </label>
          {active ? <AliasesBlock account={account} /> : null}
          {active ? <DevicesBlock account={account} /> : null}
          <div className={styles.detailActions}>
            {active ? (
              <Button variant="secondary" icon="plus" onClick={() => {
                appStore.getState().set({ settingsOpen: false });
                newInboxTarget.getState().open(account.id);
              }}>{translate('newInbox.open', { domain: domainOf(account.address) })}</Button>
            ) : null}
            <span className={styles.deviceText} />
            <Button className="ornevo-btn-danger" onClick={() => void signOutOne(account, client)} data-testid={`sign-out-${account.id}`}>{translate('action.signOut')}</Button>
          </div>
          <DeleteAddress account={account} />
        </div>
      ) : null}
    </li>
  );
}
