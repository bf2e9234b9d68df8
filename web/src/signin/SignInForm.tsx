// The sign-in form: Google or Apple in the browser, or address and password,
// then a two-factor code when the service asks for one.
import { useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { errorText, isCoreError } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { Button, TextField } from '../ui';
import { BrowserSignIn } from './BrowserSignIn';
import styles from './SignInForm.module.css';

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
    <form onSubmit={(e) => void submit(e)} data-testid="signin-form" className={styles.form}>
      {!codeStep ? (
        <>
          <BrowserSignIn provider="google" ask={ask} onDone={finished} onCode={() => { setCodeStep(true); setCode(''); }} onError={(t) => setError(t || null)} />
          <BrowserSignIn provider="apple" ask={ask} onDone={finished} onCode={() => { setCodeStep(true); setCode(''); }} onError={(t) => setError(t || null)} />
          <div className={styles.or}>
            <span className={styles.rule} />
            {translate('signin.or')}
            <span className={styles.rule} />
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
      <label className={styles.ask}>
        <input type="checkbox" checked={ask} onChange={(e) => setAsk(e.target.checked)} className={styles.askBox} />
        <span>
          {translate('signin.askPassword')}
          <span className={styles.askHint}>{translate('signin.askPasswordHint')}</span>
        </span>
      </label>
      <Button type="submit" data-testid="signin-submit" disabled={!enabled} className={styles.submit}>
        {translate(busy ? 'signin.submitting' : 'signin.submit')}
      </Button>
    </form>
  );
}
