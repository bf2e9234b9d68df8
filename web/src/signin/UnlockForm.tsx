// The form for an address that needs its password again: locked by its
// ask-for-password setting, or signed out by the service.
import { useRef, useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { Button, TextField } from '../ui';
import { BrowserSignIn } from './BrowserSignIn';
import styles from './UnlockForm.module.css';

export function UnlockForm({ account }: { account: AccountView }) {
  const client = useQueryClient();
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const locked = account.state === 'locked';
  // Locked at the start by its ask-for-password setting, an address signed in
  // through the workspace opens with that sign-in's password: the text names it.
  const body = locked && account.askPassword && account.viaAccount
    ? translate('expired.bodyAccount', { email: account.viaAccount })
    : locked
    ? account.lockMessage || translate('locked.body', { address: account.address })
    : account.viaApple && account.viaAccount ? translate('expired.bodyApple', { email: account.viaAccount })
    : account.viaGoogle && account.viaAccount ? translate('expired.bodyGoogle', { email: account.viaAccount })
    : account.viaAccount ? translate('expired.bodyAccount', { email: account.viaAccount })
    : translate('expired.body');
  const browser = !locked && (account.viaGoogle || account.viaApple);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !password) return;
    setBusy(true);
    setError(null);
    try {
      await engineApi.unlock(account.id, password);
      void client.invalidateQueries();
    } catch (err) {
      setError(errorText(err));
      setPassword('');
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-testid="unlock-form" className={styles.box}>
      <div className={styles.title}>{translate(locked ? 'locked.title' : 'expired.title')}</div>
      <div className={styles.body}>{body}</div>
      {browser ? (
        <>
          <BrowserSignIn provider={account.viaApple ? 'apple' : 'google'} ask={account.askPassword} onDone={() => void client.invalidateQueries()}
            onCode={() => setError(translate('signin.codeHint'))} onError={(t) => setError(t || null)} />
          {error ? <div role="alert" className={styles.error}>{error}</div> : null}
        </>
      ) : (
        <form onSubmit={(e) => void submit(e)} className={styles.form}>
          <TextField id={`unlock-${account.id}`} label={translate('signin.password')} type="password" autoFocus inputRef={field}
            error={error} value={password} onChange={(e) => setPassword(e.target.value)} />
          <Button type="submit" disabled={busy || !password}>{translate(busy ? 'signin.submitting' : 'signin.submit')}</Button>
        </form>
      )}
    </div>
  );
}
