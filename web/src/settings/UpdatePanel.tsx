// The update section of About: the version line, and for a copy that
// updates itself the channel, the status line and the check or restart
// button; for any other copy the sentence saying how it gets updates.
import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { updateCheck } from '../bridge/engineApi';
import { isCoreError } from '../bridge/errors';
import { translate } from '../catalog/catalog';
import { channelOf, localTimeOfDay, managedKey, updateLine, updatesItself } from '../frame/updateStatus';
import { restartToUpdate, updateKey, useUpdate } from '../frame/useUpdate';
import { Button } from '../ui';
import { ChannelSwitch } from './ChannelSwitch';
import styles from './UpdatePanel.module.css';

export function UpdatePanel({ channel, onChannel }: { channel: string; onChannel: (value: string) => Promise<void> }) {
  const client = useQueryClient();
  const status = useUpdate();
  const [error, setError] = useState<string | null>(null);
  const chosen = channelOf(channel);
  const inApp = updatesItself(status);

  const check = async () => {
    try {
      client.setQueryData(updateKey, await updateCheck());
    } catch (e) {
      // The status stays as it is; anything but an engine refusal goes on to
      // the page's error reporter as an unhandled rejection.
      if (!isCoreError(e)) throw e;
    }
  };
  const changeChannel = async (value: string) => {
    await onChannel(value);
    await check();
  };

  const versionLine = translate('update.version', { version: status?.currentVersion ?? '' }) +
    (inApp ? ` · ${translate(chosen === 'beta' ? 'update.beta' : 'update.stable')}` : '');
  if (!status) return <div data-testid="about-version" className={styles.version}>{versionLine}</div>;
  const state = status.state.state;
  const line = updateLine(status.state, localTimeOfDay);
  return (
    <div className={styles.panel}>
      <div data-testid="about-version" className={styles.version}>{versionLine}</div>
      {inApp ? (
        <>
          <div>
            <ChannelSwitch value={chosen} onChange={(v) => void changeChannel(v)} />
            <div className={styles.hint}>{translate('update.channelHint')}</div>
          </div>
          <div className={styles.row}>
            <div className={styles.lineBox}>
              <div data-testid="update-line" role="status" className={styles.line}
                data-alert={state === 'refused' || state === 'failed' ? 'true' : undefined}>
                {translate(line.key, line.vars)}
              </div>
              {error ? <div role="alert" className={styles.error}>{error}</div> : null}
            </div>
            {state === 'ready' ? (
              <Button className={styles.button} onClick={() => void restartToUpdate(setError)}>{translate('update.restart')}</Button>
            ) : (
              <Button variant="secondary" className={styles.button} disabled={state === 'checking' || state === 'downloading'}
                onClick={() => void check()}>{translate('update.checkNow')}</Button>
            )}
          </div>
        </>
      ) : (
        <div data-testid="update-managed" className={styles.version}>{translate(managedKey(status.support.install))}</div>
      )}
    </div>
  );
}
