// An address's aliases: the list, adding one and removing one.
import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { AccountView, Alias, AddressOverview } from '../bridge/types';
import { Button, cx } from '../ui';
import { domainOf } from '../shared/domains';
import styles from './AliasesBlock.module.css';

export function AliasesBlock({ account }: { account: AccountView }) {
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
