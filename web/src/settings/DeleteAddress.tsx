// Deleting an address for good, after its name is typed to confirm.
import { useEffect, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { Button, Icon, cx } from '../ui';
import { deleteConfirmed } from './addresses';
import styles from './DeleteAddress.module.css';
import { refreshAll } from './signOut';

export function DeleteAddress({ account }: { account: AccountView }) {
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
