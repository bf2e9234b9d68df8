// The Accounts tab: one expandable row per signed-in address, grouped by
// domain, with its aliases, devices, sign out and delete address; under the
// groups, Add address and signing out of every address.
import { useEffect, useRef, useState } from 'react';
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import type { AccountView, Alias, AddressOverview, Device } from '../bridge/types';
import { Avatar, Button, Icon, lastUsedText, cx } from '../ui';
import { domainGroups, domainOf } from '../shared/domains';
import { accountSummary, deleteConfirmed, signOutAllQuestion, signOutQuestion } from './addresses';
import { newInboxTarget } from '../frame/newInbox';
import styles from './AccountList.module.css';

const refreshAll = (client: QueryClient) => void client.invalidateQueries();

/** Sign out of one address after the question that names its unsent mail. */
export async function signOutOne(account: AccountView, client: QueryClient): Promise<void> {
  const store = appStore.getState();
  try {
    const unsent = await engineApi.unsentFor(account.id);
    if (!(await confirmDialog(signOutQuestion(account.address, unsent), translate('action.signOut')))) return;
    await engineApi.signOut(account.id);
    if (appStore.getState().accountId === account.id) appStore.getState().setAccount(null);
    refreshAll(client);
  } catch (e) {
    store.setFlash(`!${errorText(e)}`);
  }
}

function AliasesBlock({ account }: { account: AccountView }) {
  const client = useQueryClient();
  const key = ['aliases', account.id];
  const overview = useQuery({ queryKey: key, queryFn: () => engineApi.addressSettings(account.id), retry: false });
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const o = overview.data;
  const domain = o?.domain || domainOf(account.address);
  const full = o?.used != null && o?.max != null && o.used >= o.max;
  const take = (next: AddressOverview) => {
    client.setQueryData(key, next);
    void client.invalidateQueries({ queryKey: ['fromOptions'] });
  };
  const add = async () => {
    const local = text.trim();
    if (!local || busy) return;
    setBusy(true);
    setError(null);
    setDone(null);
    try {
      const before = new Set((o?.aliases ?? []).map((a) => a.id));
      const next = await engineApi.createAlias(account.id, local);
      take(next);
      const added = next.aliases.find((a) => !before.has(a.id));
      setDone(translate('aliases.added', { address: added?.address ?? `${local}@${domain}` }));
      setText('');
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const remove = async (alias: Alias) => {
    if (!(await confirmDialog(translate('aliases.removeAsk', { address: alias.address }), translate('aliases.removeTitle')))) return;
    setError(null);
    setDone(null);
    try {
      take(await engineApi.removeAlias(account.id, alias.id));
      setDone(translate('aliases.removed', { address: alias.address }));
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <div className={styles.inset} role="group" aria-label={translate('aliases.open', { address: account.address })} data-testid={`aliases-${account.id}`}>
      <div className={styles.aliasesHead}>
        <strong className={styles.aliasesTitle}>{translate('aliases.title')}</strong>
        {o?.used != null && o?.max != null ? <span className={styles.usage}>{translate('aliases.usage', { used: o.used, max: o.max, domain })}</span> : null}
      </div>
      <div className={styles.hint}>{translate('aliases.hint', { domain })}</div>
      {overview.isPending ? <div className={styles.loading}>{translate('aliases.loading')}</div> : null}
      {overview.isError ? <div className={styles.alertBox} role="alert">{errorText(overview.error)}</div> : null}
      {o ? (
        <ul className={styles.list} aria-label={translate('aliases.title')}>
          {o.aliases.length === 0 ? <li className={styles.none}>{translate('aliases.none')}</li> : null}
          {o.aliases.map((a) => (
            <li className={styles.aliasRow} key={a.id} data-testid="alias-row">
              <span className={cx(styles.mono, styles.address)}>{a.address}</span>
              {o.canManage ? (
                <Button className={styles.remove} variant="secondary" aria-label={translate('aliases.removeFor', { address: a.address })} onClick={() => void remove(a)}>
                  {translate('aliases.remove')}
                </Button>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
      {o && !o.canManage ? <div className={styles.readOnly}>{translate('aliases.readOnly')}</div> : null}
      {o?.canManage ? (
        <form className={styles.aliasForm}  onSubmit={(e) => { e.preventDefault(); void add(); }}>
          <label htmlFor={`alias-new-${account.id}`} className="ov-visually-hidden">{translate('aliases.new')}</label>
          <input id={`alias-new-${account.id}`} aria-label={translate('aliases.newFor', { address: account.address })} className={`ornevo-input ${styles.mono} ${styles.aliasInput}`} value={text}
            placeholder={translate('aliases.placeholder')} spellCheck={false} disabled={busy || full}
            onChange={(e) => { setText(e.target.value); setError(null); }} />
          <span className={styles.mono}>@{domain}</span>
          <Button type="submit" disabled={busy || full || !text.trim()} data-testid={`alias-add-${account.id}`}>{busy ? translate('aliases.adding') : translate('aliases.add')}</Button>
        </form>
      ) : null}
      {full ? <div className={styles.full}>{translate('aliases.full', { domain })}</div> : null}
      {error ? <div className={styles.alertBox} role="alert">{error}</div> : done ? <div className={styles.done} role="status">{done}</div> : null}
    </div>
  );
}

function DevicesBlock({ account }: { account: AccountView }) {
  const devices = useQuery({ queryKey: ['devices', account.id], queryFn: () => engineApi.devices(account.id), retry: false });
  const [busy, setBusy] = useState<string | null>(null);
  const [status, setStatus] = useState<{ text: string; error: boolean } | null>(null);
  const revoke = async (d: Device) => {
    if (!(await confirmDialog(translate('devices.signOutAsk', { name: d.name, address: account.address }), translate('devices.signOutLabel', { name: d.name })))) return;
    setBusy(d.id);
    try {
      await engineApi.revokeDevice(account.id, d.id);
      setStatus({ text: translate('devices.signedOut', { name: d.name }), error: false });
      void devices.refetch();
    } catch (e) {
      setStatus({ text: errorText(e), error: true });
    } finally {
      setBusy(null);
    }
  };
  const list = devices.data ?? [];
  return (
    <div className={styles.inset} role="group" aria-label={translate('devices.open', { address: account.address })}>
      <strong className={styles.aliasesTitle}>{translate('devices.title')}</strong>
      {devices.isPending ? <div className={styles.loading}>{translate('devices.loading')}</div> : null}
      {devices.isError ? <div className={styles.alertBox} role="alert">{errorText(devices.error)}</div> : null}
      {list.map((d) => (
        <div className={styles.deviceRow} key={d.id}  data-testid="device-row">
          <Icon name={d.platform === 'ios' || d.platform === 'android' ? 'phone' : 'laptop'} size={16} />
          <div className={styles.deviceText}>
            <div className={styles.aliasesTitle}>{d.name}</div>
            <div className={cx(styles.thisDevice, styles.thisDevice2, d.current && styles.thisDevice2On)}>{d.current ? translate('devices.thisDevice') : lastUsedText(d.lastUsedAt)}</div>
          </div>
          {!d.current ? (
            <Button className={styles.remove} variant="secondary" aria-label={translate('devices.signOutLabel', { name: d.name })} disabled={busy === d.id} onClick={() => void revoke(d)}>
              {busy === d.id ? translate('devices.signingOut') : translate('devices.signOut')}
            </Button>
          ) : null}
        </div>
      ))}
      {devices.isSuccess && !list.some((d) => !d.current) ? <div className={styles.none}>{translate('devices.none')}</div> : null}
      {status ? <div className={cx(styles.status, styles.statusTone, status.error && styles.statusError)}>{status.text}</div> : null}
    </div>
  );
}

function DeleteAddress({ account }: { account: AccountView }) {
  const client = useQueryClient();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) field.current?.focus();
  }, [open]);
  const id = account.id;
  const close = () => {
    setOpen(false);
    setTyped('');
    setError(null);
  };
  const ready = deleteConfirmed(typed, account.address) && !busy;
  const run = async () => {
    if (!ready) return;
    setBusy(true);
    setError(null);
    try {
      await engineApi.deleteAddress(id, typed.trim());
      if (appStore.getState().accountId === id) appStore.getState().setAccount(null);
      appStore.getState().setFlash(translate('deleteAddress.done', { address: account.address }));
      refreshAll(client);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  if (!open)
    return (
      <button className={cx(styles.danger, styles.deleteLink)} type="button" data-testid={`delete-address-${id}`} onClick={() => setOpen(true)}>
        <Icon name="trash" size={13} />{translate('deleteAddress.link')}
      </button>
    );
  return (
    <div className={cx(styles.inset, styles.deletePanel)} data-testid={`delete-address-panel-${id}`}>
      <strong className={styles.aliasesTitle}>{translate('deleteAddress.title', { address: account.address })}</strong>
      <p className={styles.body}>{translate('deleteAddress.body')}</p>
      <label className={styles.type} htmlFor={`delete-field-${id}`}>{translate('deleteAddress.type', { address: account.address })}</label>
      <input ref={field} id={`delete-field-${id}`} data-testid={`delete-address-field-${id}`} value={typed} placeholder={account.address} spellCheck={false} autoComplete="off"
        className={`ornevo-input ${styles.mono} ${styles.confirmInput}`} onChange={(e) => setTyped(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') { e.preventDefault(); void run(); }
          if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); setOpen(false); }
        }} />
      {error ? <div className={styles.alertBox} role="alert" data-testid={`delete-address-error-${id}`}>{error}</div> : null}
      <div className={styles.deleteActions}>
        <Button variant="secondary" onClick={close}>{translate('action.cancel')}</Button>
        <Button className="ornevo-btn-danger" data-testid={`delete-address-confirm-${id}`} disabled={!ready} onClick={() => void run()}>
          {busy ? translate('deleteAddress.deleting') : translate('deleteAddress.action')}
        </Button>
      </div>
    </div>
  );
}

function AccountRow({ account, open, onToggle }: { account: AccountView; open: boolean; onToggle: () => void }) {
  const client = useQueryClient();
  const active = account.state === 'active';
  const locked = account.state === 'locked';
  const setAsk = async (on: boolean) => {
    await engineApi.setAskPassword(account.id, on).catch(() => {});
    void client.invalidateQueries({ queryKey: ['accounts'] });
  };
  return (
    <li className={styles.item}>
      <button type="button" aria-expanded={open} aria-controls={`account-${account.id}`} aria-label={translate('settings.accountDetails', { address: account.address })}
        data-testid={`account-row-${account.address}`} onClick={onToggle} className={`ornevo-menu-item ${styles.accountRow}`}>
        <Avatar name={account.address} color={account.color} size={30} />
        <span className={styles.accountText}>
          <span className={cx(styles.mono, styles.address2)}>{account.address}</span>
          <span className={cx(styles.thisDevice, styles.summaryTone, locked && styles.summaryLocked)}>{accountSummary(account)}</span>
        </span>
        <span className={cx(styles.chevron, open && styles.chevronOpen)}>›</span>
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
