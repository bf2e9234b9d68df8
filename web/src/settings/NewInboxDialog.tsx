// The New inbox dialog: another address on a domain the user already has.
import { useEffect, useRef, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { Badge, Button, Dialog, TextField, cx } from '../ui';
import { domainOf } from '../shared/domains';
import { newInboxTarget, useNewInboxTarget } from '../frame/newInbox';
import styles from './NewInboxDialog.module.css';

export function NewInboxDialog({ accounts }: { accounts: AccountView[] }) {
  const client = useQueryClient();
  const targetId = useNewInboxTarget();
  const account = accounts.find((a) => a.id === targetId);
  const [local, setLocal] = useState('');
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [addToApp, setAddToApp] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const first = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setLocal('');
    setName('');
    setPassword('');
    setAddToApp(true);
    setError(null);
    setDone(null);
  }, [targetId]);

  const inboxes = useQuery({
    queryKey: ['inboxes', targetId],
    queryFn: () => engineApi.inboxes(targetId!),
    enabled: Boolean(account),
    retry: false,
  });
  if (!account) return null;
  const domain = domainOf(account.address);
  const info = inboxes.data;
  const adding = addToApp && password.length > 0;
  const close = () => newInboxTarget.getState().close();
  const edit = (set: (v: string) => void) => (e: React.ChangeEvent<HTMLInputElement>) => {
    set(e.target.value);
    setError(null);
  };

  const submit = async () => {
    if (busy || !local.trim()) return;
    setBusy(true);
    setError(null);
    setDone(null);
    try {
      const made = await engineApi.createInbox(account.id, {
        localPart: local, displayName: name || null, password: password || null, addToApp: adding,
      });
      void inboxes.refetch();
      if (made.account) {
        void client.invalidateQueries({ queryKey: ['accounts'] });
        close();
        appStore.getState().set({ accountId: made.account.id, folder: 'inbox', selectedId: null, tab: 'mail',
          flash: translate('newInbox.added', { address: made.inbox.address }) });
        return;
      }
      setLocal('');
      setName('');
      setPassword('');
      const address = made.inbox.address;
      setDone(
        made.signInError ? translate('newInbox.createdNotAdded', { address, why: made.signInError.message })
        : made.inbox.loginEnabled ? translate('newInbox.createdWithPassword', { address })
        : translate('newInbox.createdNoPassword', { address }),
      );
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const usage = info?.used != null
    ? info.max != null ? translate('newInbox.usage', { used: info.used, max: info.max }) : translate('newInbox.usageUnlimited', { used: info.used })
    : null;

  return (
    <Dialog open onClose={close} title={translate('newInbox.open', { domain })} width={440} testId="new-inbox-dialog" initialFocus={first}>
      <p className={styles.intro}>{translate('newInbox.intro', { creator: account.address })}</p>
      {info && !info.canManage ? (
        <div className={styles.cannotManage} role="status">{translate('newInbox.cannotManage')}</div>
      ) : (
        <form className={styles.grid} onSubmit={(e) => { e.preventDefault(); void submit(); }}>
          <div>
            <label className={styles.address} htmlFor="ov-new-inbox-local">{translate('newInbox.address')}</label>
            <div className={styles.row}>
              <input ref={first} id="ov-new-inbox-local" className={`ornevo-input ${styles.mono}`} value={local} onChange={edit(setLocal)} maxLength={64} autoComplete="off"
                placeholder={translate('newInbox.addressPlaceholder')} aria-describedby="ov-new-inbox-domain" />
              <span className={styles.mono2} id="ov-new-inbox-domain">@{domain}</span>
            </div>
            {usage ? <div className={styles.newInboxUsage} data-testid="new-inbox-usage">{translate('newInbox.usageOn', { domain, usage })}</div> : null}
          </div>
          <TextField id="ov-new-inbox-name" label={translate('newInbox.name')} value={name} onChange={edit(setName)} maxLength={120} placeholder={translate('newInbox.namePlaceholder')} />
          <TextField id="ov-new-inbox-password" type="password" label={translate('newInbox.password')} value={password} onChange={edit(setPassword)}
            autoComplete="new-password" hint={translate('newInbox.passwordHint')} />
          <label className={cx(styles.row3, styles.field, password && styles.fieldOn)}>
            <input type="checkbox" checked={adding} disabled={!password} onChange={(e) => setAddToApp(e.target.checked)} data-testid="new-inbox-add" />
            <span>
              {translate('newInbox.addToApp')}
              <span className={styles.addToAppHint}>{password ? translate('newInbox.addToAppHint') : translate('newInbox.addToAppNeedsPassword')}</span>
            </span>
          </label>
          {error ? <div className={styles.alert} role="alert">{error}</div> : null}
          {done ? <div className={styles.done} role="status">{done}</div> : null}
          <div className={styles.row2}>
            <Button variant="secondary" onClick={close}>{done ? translate('newInbox.done') : translate('action.cancel')}</Button>
            <Button type="submit" disabled={busy || !local.trim()} data-testid="new-inbox-create">
              {busy ? translate('newInbox.creating') : adding ? translate('newInbox.createAndAdd') : translate('newInbox.create')}
            </Button>
          </div>
        </form>
      )}
      {inboxes.isError ? <div className={styles.alert2} role="alert">{errorText(inboxes.error)}</div> : null}
      {info && info.inboxes.length > 0 ? (
        <section className={styles.spaced}>
          <div className={styles.listTitle}>{translate('newInbox.listTitle', { domain })}</div>
          {info.inboxes.map((i) => (
            <div className={styles.newInboxRow} key={i.id} data-testid="new-inbox-row">
              <span className={styles.address2}>{i.address}</span>
              <Badge kind={i.onThisDevice ? 'green' : 'gray'}>
                {i.onThisDevice ? translate('newInbox.onThisDevice') : i.loginEnabled ? translate('newInbox.signInOn') : translate('newInbox.noSignIn')}
              </Badge>
            </div>
          ))}
        </section>
      ) : null}
    </Dialog>
  );
}
