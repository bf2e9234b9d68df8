// The Accounts tab: one expandable row per signed-in address, grouped by
// domain, with its aliases, devices, sign out and delete address; under the
// groups, Add address and signing out of every address.
import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { Button } from '../ui';
import { domainGroups } from '../shared/domains';
import { signOutAllQuestion } from './addresses';
import styles from './AccountList.module.css';
import { AccountRow } from './AccountRow';
import { refreshAll } from './signOut';

export function AccountList({ accounts }: { accounts: AccountView[] }) {
  const client = useQueryClient();
  const [openId, setOpenId] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  useApp((s) => s.accountId);

  const signOutAll = async () => {
    const store = appStore.getState();
    try {
      let unsent = 0;
      for (const a of accounts) unsent += (await engineApi.unsentFor(a.id)).length;
      if (!(await confirmDialog(signOutAllQuestion(accounts.length, unsent), translate('settings.signOutAll')))) return;
      setRunning(true);
      const outcomes = await Promise.allSettled(accounts.map((a) => engineApi.signOut(a.id)));
      store.setAccount(null);
      const failed = outcomes.some((o) => o.status === 'rejected');
      if (!failed) store.set({ settingsOpen: false });
      refreshAll(client);
      if (failed) store.setFlash(`!${translate('settings.signOutFailed')}`);
    } catch (e) {
      store.setFlash(`!${errorText(e)}`);
    } finally {
      setRunning(false);
    }
  };

  return (
    <div data-testid="account-list">
      {domainGroups(accounts).map((g) => (
        <section className={styles.domainGroup} key={g.domain} aria-label={`@${g.domain}`}>
          <div className={styles.domainName}>@{g.domain}</div>
          <ul className={styles.list2}>
            {g.addresses.map((a) => (
              <AccountRow key={a.id} account={a} open={openId === a.id} onToggle={() => setOpenId(openId === a.id ? null : a.id)} />
            ))}
          </ul>
        </section>
      ))}
      <div className={styles.footer}>
        <Button variant="secondary" icon="plus" onClick={() => appStore.getState().set({ settingsOpen: false, addAccountOpen: true })}>{translate('mailboxes.add')}</Button>
        <span className={styles.deviceText} />
        {accounts.length > 1 ? (
          <Button className="ornevo-btn-danger" data-testid="sign-out-everything" disabled={running} onClick={() => void signOutAll()}>
            {running ? translate('settings.signingOut') : translate('settings.signOutEverything')}
          </Button>
        ) : null}
      </div>
    </div>
  );
}
