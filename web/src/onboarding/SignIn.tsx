// The sign-in screen and form (password, two-factor code, or the browser sign-in
// with Google or Apple), and the unlock form for an address that needs its
// password again.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi, onWindowFocus, openExternal } from '../bridge/engineApi';
import { errorText, isCoreError } from '../bridge/errors';
import type { Desk } from '../bridge/desk';
import type { AccountView } from '../bridge/types';
import { Button, TextField, Wordmark } from '../ui';
import { LinuxHeaderBar, MacDragArea, WinTitleBar } from '../frame/TitleStrips';
import { UpdateBar } from '../frame/UpdateBar';

function GoogleMark() {
  return (
    <svg width="16" height="16" viewBox="0 0 48 48" aria-hidden="true">
      <path fill="#EA4335" d="M24 9.5c3.5 0 6.6 1.2 9 3.5l6.7-6.7C35.6 2.4 30.2 0 24 0 14.6 0 6.6 5.4 2.7 13.2l7.8 6C12.4 13.6 17.7 9.5 24 9.5z" />
      <path fill="#4285F4" d="M46.5 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.7c-.6 3-2.3 5.5-4.8 7.2l7.5 5.8c4.4-4.1 7.1-10.1 7.1-17.5z" />
      <path fill="#FBBC05" d="M10.5 28.8c-.5-1.5-.8-3.1-.8-4.8s.3-3.3.8-4.8l-7.8-6C1 16.5 0 20.1 0 24s1 7.5 2.7 10.8l7.8-6z" />
      <path fill="#34A853" d="M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.5-5.8c-2.1 1.4-4.8 2.3-8.4 2.3-6.3 0-11.6-4.1-13.5-9.7l-7.8 6C6.6 42.6 14.6 48 24 48z" />
    </svg>
  );
}

function AppleMark() {
  return (
    <svg width="15" height="15" viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">
      <path d="M16.4 12.6c0-2.5 2-3.7 2.1-3.8-1.2-1.7-3-1.9-3.6-2-1.5-.2-3 .9-3.8.9-.8 0-2-.9-3.3-.9-1.7 0-3.3 1-4.2 2.5-1.8 3.1-.5 7.7 1.3 10.2.9 1.2 1.9 2.6 3.2 2.6 1.3-.1 1.8-.8 3.3-.8s2 .8 3.3.8c1.4 0 2.3-1.3 3.1-2.5 1-1.4 1.4-2.8 1.4-2.9 0 0-2.8-1.1-2.8-4.1zM14 5.2c.7-.8 1.2-2 1-3.2-1 0-2.3.7-3 1.5-.7.8-1.2 2-1.1 3.1 1.2.1 2.3-.6 3.1-1.4z" />
    </svg>
  );
}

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
      <div role="status" style={{ border: '1px solid var(--c-border)', background: 'var(--c-panel-2)', borderRadius: 9, padding: 12, display: 'flex', flexDirection: 'column', gap: 10, fontSize: 12.5 }}>
        {translate(provider === 'apple' ? 'signin.appleWaiting' : 'signin.googleWaiting')}
        <Button variant="secondary" onClick={() => void engineApi.googleCancel().catch(() => {})}>{translate('signin.googleCancel')}</Button>
      </div>
    );
  const apple = provider === 'apple';
  return (
    <button type="button" data-testid={apple ? 'signin-apple' : 'signin-google'} onClick={() => void start()} className={apple ? undefined : 'ornevo-btn-secondary'}
      style={{ height: 38, borderRadius: 9, fontSize: 13.5, fontWeight: 600, display: 'flex', alignItems: 'center', justifyContent: 'center', gap: 9, cursor: 'pointer',
        border: apple ? 'none' : '1px solid var(--c-border)', background: apple ? 'var(--c-fg)' : 'var(--c-panel)', color: apple ? 'var(--c-bg)' : 'var(--c-fg)' }}>
      {apple ? <AppleMark /> : <GoogleMark />}
      {translate(apple ? 'signin.apple' : 'signin.google')}
    </button>
  );
}

export function SignInForm({ onDone, autoFocus = true }: { onDone?: (account: AccountView) => void; autoFocus?: boolean }) {
  const client = useQueryClient();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [codeStep, setCodeStep] = useState(false);
  const [ask, setAsk] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const finished = (accounts: AccountView[]) => {
    void client.invalidateQueries({ queryKey: ['accounts'] });
    if (accounts[0]) onDone?.(accounts[0]);
  };
  const enabled = !busy && (codeStep ? code.trim().length >= 6 : email !== '' && password !== '');

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!enabled) return;
    setError(null);
    setBusy(true);
    try {
      finished(await engineApi.signInAny(email, codeStep ? '' : password, ask, codeStep ? code : undefined));
    } catch (err) {
      const failure = isCoreError(err) ? err.code : '';
      if (failure === 'mfa_required') {
        setCodeStep(true);
        setCode('');
        setError(null);
      } else {
        setError(errorText(err));
        if (failure === 'mfa_expired') setCodeStep(false);
        else if (!codeStep) setPassword('');
      }
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={(e) => void submit(e)} data-testid="signin-form" style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
      {!codeStep ? (
        <>
          <BrowserSignIn provider="google" ask={ask} onDone={finished} onCode={() => { setCodeStep(true); setCode(''); }} onError={(t) => setError(t || null)} />
          <BrowserSignIn provider="apple" ask={ask} onDone={finished} onCode={() => { setCodeStep(true); setCode(''); }} onError={(t) => setError(t || null)} />
          <div style={{ display: 'flex', alignItems: 'center', gap: 10, fontSize: 12, color: 'var(--c-fg-3)' }}>
            <span style={{ flex: 1, height: 1, background: 'var(--c-border)' }} />
            {translate('signin.or')}
            <span style={{ flex: 1, height: 1, background: 'var(--c-border)' }} />
          </div>
        </>
      ) : null}
      <TextField id="ov-address" label={translate('signin.email')} mono type="email" autoComplete="username" autoFocus={autoFocus && !codeStep}
        placeholder={translate('signin.emailPlaceholder')} value={email} onChange={(e) => setEmail(e.target.value)} disabled={codeStep} readOnly={codeStep} />
      {codeStep ? (
        <TextField id="ov-code" label={translate('signin.code')} mono inputMode="numeric" autoComplete="one-time-code" autoFocus placeholder="123456"
          hint={translate('signin.codeHint')} error={error} value={code} onChange={(e) => setCode(e.target.value)} />
      ) : (
        <TextField id="ov-password" label={translate('signin.password')} type="password" autoComplete="current-password" error={error}
          value={password} onChange={(e) => setPassword(e.target.value)} />
      )}
      <label style={{ display: 'flex', gap: 8, alignItems: 'flex-start', fontSize: 13, cursor: 'pointer' }}>
        <input type="checkbox" checked={ask} onChange={(e) => setAsk(e.target.checked)} style={{ marginTop: 2 }} />
        <span>
          {translate('signin.askPassword')}
          <span style={{ display: 'block', fontSize: 12, color: 'var(--c-fg-3)', marginTop: 2 }}>{translate('signin.askPasswordHint')}</span>
        </span>
      </label>
      <Button type="submit" data-testid="signin-submit" disabled={!enabled} style={{ height: 38 }}>
        {translate(busy ? 'signin.submitting' : 'signin.submit')}
      </Button>
    </form>
  );
}

export function SignInScreen({ desk }: { desk: Desk }) {
  return (
    <div data-testid="signin-screen" style={{ position: 'fixed', inset: 0, display: 'flex', flexDirection: 'column', background: 'var(--c-bg)' }}>
      {desk === 'win' ? <WinTitleBar /> : desk === 'linux' ? <LinuxHeaderBar title={translate('app.name')} subtitle={translate('signin.submit')} /> : <MacDragArea />}
      <div style={{ flex: 1, overflow: 'auto', display: 'flex', justifyContent: 'center', alignItems: 'center', padding: 24 }}>
        <div style={{ width: 380, display: 'flex', flexDirection: 'column', gap: 22 }}>
          <Wordmark size={30} wordSize={18} />
          <h1 className="font-display" style={{ fontSize: 26, fontWeight: 700, margin: 0 }}>{translate('signin.title')}</h1>
          <p style={{ fontSize: 13.5, color: 'var(--c-fg-2)', margin: 0 }}>{translate('signin.subtitle')}</p>
          <div style={{ border: '1px solid var(--c-border)', padding: 22, borderRadius: 12, background: 'var(--c-panel)' }}>
            <SignInForm />
          </div>
        </div>
      </div>
      <UpdateBar />
    </div>
  );
}

export function UnlockForm({ account }: { account: AccountView }) {
  const client = useQueryClient();
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const locked = account.state === 'locked';
  const body = locked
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
    <div data-testid="unlock-form" style={{ margin: 16, padding: 16, borderRadius: 12, border: '1px solid var(--c-border)', background: 'var(--c-panel-2)', display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div style={{ fontSize: 13.5, fontWeight: 650 }}>{translate(locked ? 'locked.title' : 'expired.title')}</div>
      <div style={{ fontSize: 12.5, color: 'var(--c-fg-2)' }}>{body}</div>
      {browser ? (
        <>
          <BrowserSignIn provider={account.viaApple ? 'apple' : 'google'} ask={account.askPassword} onDone={() => void client.invalidateQueries()}
            onCode={() => setError(translate('signin.codeHint'))} onError={(t) => setError(t || null)} />
          {error ? <div role="alert" style={{ fontSize: 12, color: 'var(--c-alert-fg)' }}>{error}</div> : null}
        </>
      ) : (
        <form onSubmit={(e) => void submit(e)} style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <TextField id={`unlock-${account.id}`} label={translate('signin.password')} type="password" autoFocus inputRef={field}
            error={error} value={password} onChange={(e) => setPassword(e.target.value)} />
          <Button type="submit" disabled={busy || !password}>{translate(busy ? 'signin.submitting' : 'signin.submit')}</Button>
        </form>
      )}
    </div>
  );
}
