// The research providers' keys: saved one by one at once, and never shown again once saved. The key
// field takes no edits while its test and save is on its way, as the answer closes it.
import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Button, SavingFields, useSavingLock } from '../../ui';
import { researchApi, useWrite, type ResearchKey } from '../../workspace';
import { changedWhen, keyHint, researchProviders } from './agentSettings';
import { routes } from '../routes';
import styles from './settings.module.css';

const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

export function ResearchKeysCard({ reason }: { reason: string | null }) {
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const queryKey = ['wsResearchKeys', accountId];
  const listed = useQuery({ queryKey, queryFn: ({ signal }) => researchApi.keys({ signal }) });
  const keys = listed.data ?? [];
  const loadError = listed.error ? message(listed.error, 'Could not load the research keys.') : null;
  const setKeys = (next: ResearchKey[]) => client.setQueryData(queryKey, next);
  const labelOf = (provider: string) => keys.find((k) => k.provider === provider)?.label ?? provider;
  const [open, setOpen] = useState<string | null>(null);
  const [typed, setTyped] = useState('');
  // Saving and removing are one write each; the provider they run for is the one shown busy.
  const saveKey = useWrite(({ provider, key }: { provider: string; key: string }) => researchApi.setKey(provider, key), {
    onDone: ({ answer }) => {
      // The service answers the whole list, or the one entry; anything else is read again.
      if (Array.isArray(answer)) setKeys(answer);
      else if (answer) setKeys(keys.map((k) => (k.provider === answer.provider ? answer : k)));
      else void client.invalidateQueries({ queryKey });
      setOpen(null);
      setTyped('');
    },
    leftBehind: ({ provider }) => ({ what: `the ${labelOf(provider)} key`, back: routes.agent }),
    failedText: 'Could not save the key.',
  });
  const removeKey = useWrite(({ provider }: { provider: string }) => researchApi.removeKey(provider), {
    onDone: (_o, { provider }) => setKeys(keys.map((k) => (k.provider === provider ? { ...k, connected: false, hint: null } : k))),
    leftBehind: ({ provider }) => ({ what: `the removal of the ${labelOf(provider)} key`, back: routes.agent }),
    failedText: 'Could not remove the key.',
  });
  const [locked, lockWhile] = useSavingLock();
  // The key being tested is the open one, from the press that sent it on.
  const busy = locked ? open : saveKey.isPending ? saveKey.variables.provider : removeKey.isPending ? removeKey.variables.provider : null;
  const failed = saveKey.error ?? removeKey.error;
  const error = failed ? message(failed, failed === saveKey.error ? 'Could not save the key.' : 'Could not remove the key.') : null;
  // One write at a time, whatever the buttons drawn so far say; the other's settled result is cleared.
  const save = (provider: string) => {
    if (saveKey.inFlight() || removeKey.inFlight()) return;
    removeKey.reset();
    lockWhile(saveKey.mutateAsync({ provider, key: typed.trim() })).catch(() => {});
  };
  const remove = (provider: string) => {
    if (saveKey.inFlight() || removeKey.inFlight()) return;
    saveKey.reset();
    removeKey.mutate({ provider });
  };

  return (
    <section className={styles.card} data-testid="research-keys-card">
      <h3 className={styles.cardTitle}>Research data sources</h3>
      <span className={styles.hint}>
        Your own keys for the providers Enrich from website uses beside the company's site, Wikidata, GLEIF and the national business registers. Each provider bills your account. Keys are stored encrypted and never shown again.
      </span>
      {loadError ? <span className={styles.error} role="alert">{loadError}</span> : null}
      {keys.map((k) => {
        const known = researchProviders[k.provider];
        const hint = keyHint(k.hint);
        const badge = k.connected
          ? { tone: 'green', text: hint ? `connected · ${hint}` : 'connected' }
          : k.serverFallback
            ? { tone: 'blue', text: "using the server's key" }
            : { tone: 'gray', text: 'not connected' };
        const id = `research-key-${k.provider}`;
        return (
          <div key={k.provider} className={styles.keyRow} data-testid={id}>
            <div className={styles.row}>
              <b>{k.label}</b>
              <span className={styles.badge} data-tone={badge.tone} data-testid={`${id}-badge`}>{badge.text}</span>
              <span className={styles.grow} />
              <Button variant="secondary" data-testid={`${id}-connect`} disabled={!!reason || busy !== null} disabledReason={reason} onClick={() => { setOpen(k.provider); setTyped(''); }}>
                {k.connected ? 'Replace' : 'Connect'}
              </Button>
              {k.connected ? (
                <Button variant="secondary" data-testid={`${id}-remove`} disabled={!!reason || busy !== null} disabledReason={reason} onClick={() => remove(k.provider)}>Remove</Button>
              ) : null}
            </div>
            {known ? (
              <span className={styles.hint}>
                {known.what} <a className={styles.link} href={known.href} target="_blank" rel="noreferrer">Get a key — {known.where} ↗</a>
                {k.connected && k.updatedAt ? ` · connected ${changedWhen(k.updatedAt)}` : ''}
              </span>
            ) : null}
            {open === k.provider ? (
              <form className={styles.row} onSubmit={(e) => { e.preventDefault(); if (typed.trim().length >= 8) save(k.provider); }}>
                <SavingFields saving={busy === k.provider} note="Testing the key…">
                <input
                  className={styles.input}
                  type="password"
                  data-testid={`${id}-input`}
                  aria-label={`${k.label} API key`}
                  placeholder="Paste the API key"
                  autoComplete="off"
                  spellCheck={false}
                  value={typed}
                  onChange={(e) => setTyped(e.target.value)}
                  autoFocus
                />
                </SavingFields>
                <Button type="submit" data-testid={`${id}-save`} disabled={busy !== null || typed.trim().length < 8}>{busy === k.provider ? 'Testing…' : 'Test and save'}</Button>
                <Button variant="secondary" onClick={() => { setOpen(null); setTyped(''); }}>Cancel</Button>
              </form>
            ) : null}
          </div>
        );
      })}
      {error ? <span className={styles.error} role="alert">{error}</span> : null}
    </section>
  );
}
