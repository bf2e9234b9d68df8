// The Add address dialog: sign in to one more address, or start a new inbox.
import { useEffect, useState } from 'react';
import { translate } from '../catalog/catalog';
import { appStore, useApp } from '../frame/appStore';
import type { AccountView } from '../bridge/types';
import { Badge, Dialog, Icon, cx } from '../ui';
import { SignInForm } from '../signin';
import { domainColor, newInboxDomains } from './addresses';
import { newInboxTarget } from '../frame/newInbox';
import styles from './AddAddressDialog.module.css';

export function AddAddressDialog({ accounts }: { accounts: AccountView[] }) {
  const open = useApp((s) => s.addAccountOpen);
  const [tab, setTab] = useState<'signIn' | 'new'>('signIn');
  useEffect(() => {
    if (open) setTab('signIn');
  }, [open]);
  // The address field takes the keyboard when the sign-in form shows (the dialog's own focus lands on its first button).
  useEffect(() => {
    if (!open || tab !== 'signIn') return;
    const frame = requestAnimationFrame(() => document.querySelector<HTMLInputElement>('[data-testid="add-address-dialog"] input:not([type="hidden"])')?.focus());
    return () => cancelAnimationFrame(frame);
  }, [open, tab]);
  const domains = newInboxDomains(accounts);
  const close = () => appStore.getState().set({ addAccountOpen: false });
  const tabButton = (id: 'signIn' | 'new', label: string, icon: string, badge?: number) => (
    <button type="button" role="tab" aria-selected={tab === id} className={cx(`ornevo-nav-item ${styles.row}`, styles.muted, tab === id && styles.mutedOn)} onClick={() => setTab(id)} data-testid={`add-address-tab-${id}`}>
      <Icon name={icon} size={14} />{label}{badge !== undefined ? <Badge>{badge}</Badge> : null}
    </button>
  );
  return (
    <Dialog open={open} onClose={close} title={translate('signin.addTitle')} width={480} testId="add-address-dialog">
      {domains.length > 0 ? (
        <div className={styles.tabSignIn} role="tablist" aria-label={translate('addAddress.tabs')}>
          {tabButton('signIn', translate('addAddress.tabSignIn'), 'userplus')}
          {tabButton('new', translate('addAddress.tabNew'), 'plus', domains.length)}
        </div>
      ) : null}
      {tab === 'signIn' || domains.length === 0 ? (
        <>
          <p className={styles.intro}>{translate('signin.subtitle')}</p>
          <SignInForm onDone={(account) => {
            close();
            appStore.getState().set({ accountId: account.id, selectedId: null, flash: translate('flash.signedIn', { address: account.address }) });
          }} />
        </>
      ) : (
        <>
          <p className={styles.intro}>{translate('addAddress.newIntro')}</p>
          <div className={styles.grid}>
            {domains.map(({ domain, account }) => (
              <button key={domain} type="button" className={`ov-domain-card ${styles.row2}`} title={translate('newInbox.open', { domain })} aria-label={translate('newInbox.open', { domain })}
                onClick={() => {
                  close();
                  newInboxTarget.getState().open(account.id);
                }}>
                <span className={styles.row3} style={{ background: domainColor(domain) }}>
                  {domain.charAt(0).toUpperCase()}
                </span>
                <span className={styles.text5}>
                  <span className={styles.domain}>{domain}</span>
                  <span className={styles.cardHint}>{translate('addAddress.cardHint')}</span>
                </span>
                <Icon name="plus" size={14} />
              </button>
            ))}
          </div>
        </>
      )}
    </Dialog>
  );
}
