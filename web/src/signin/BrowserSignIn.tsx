// The browser sign-in with Google or Apple: opens the provider's page and waits
// for the engine to finish, with a way to cancel.
import { useEffect, useState } from 'react';
import { translate } from '../catalog/catalog';
import { engineApi, onWindowFocus, openExternal } from '../bridge/engineApi';
import { errorText, isCoreError } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { Button } from '../ui';
import { AppleMark } from './AppleMark';
import styles from './BrowserSignIn.module.css';
import { GoogleMark } from './GoogleMark';

interface BrowserSignInProps {
  provider?: 'google' | 'apple';
  ask: boolean;
  onDone: (accounts: AccountView[]) => void;
  onCode: () => void;
  onError: (text: string) => void;
}

export function BrowserSignIn({ provider = 'google', ask, onDone, onCode, onError }: BrowserSignInProps) {
  const [waiting, setWaiting] = useState(false);
  useEffect(() => {
    if (!waiting) return;
    return onWindowFocus((focused) => {
      if (focused) void engineApi.googleWake().catch(() => {});
    });
  }, [waiting]);

  const start = async () => {
    onError('');
    setWaiting(true);
    try {
      const address = await (provider === 'apple' ? engineApi.appleStart() : engineApi.googleStart());
      await openExternal(String(address));
      onDone(await engineApi.googleFinish(ask));
    } catch (e) {
      const code = isCoreError(e) ? e.code : '';
      if (code === 'mfa_required') onCode();
      else if (code !== 'google_cancelled' && code !== 'apple_cancelled') onError(errorText(e));
    } finally {
      setWaiting(false);
    }
  };

  if (waiting)
    return (
      <div role="status" className={styles.waiting}>
        {translate(provider === 'apple' ? 'signin.appleWaiting' : 'signin.googleWaiting')}
        <Button variant="secondary" onClick={() => void engineApi.googleCancel().catch(() => {})}>{translate('signin.googleCancel')}</Button>
      </div>
    );
  const apple = provider === 'apple';
  return (
    <button type="button" data-testid={apple ? 'signin-apple' : 'signin-google'} onClick={() => void start()}
      className={`${styles.provider} ${apple ? styles.apple : styles.google}`}>
      {apple ? <AppleMark /> : <GoogleMark />}
      {translate(apple ? 'signin.apple' : 'signin.google')}
    </button>
  );
}
