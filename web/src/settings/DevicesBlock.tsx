// The devices signed in to an address, each with its last use, and signing one out.
import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { AccountView, Device } from '../bridge/types';
import { Button, Icon, lastUsedText, cx } from '../ui';
import styles from './DevicesBlock.module.css';

export function DevicesBlock({ account }: { account: AccountView }) {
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
