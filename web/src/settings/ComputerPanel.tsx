// Settings for this computer: the default mail app, opening at login and keeping running.
import { useEffect, useState } from 'react';
import { translate } from '../catalog/catalog';
import { autostart, engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { Settings } from '../bridge/types';
import type { Desk } from '../frame/desk';
import { Button, cx } from '../ui';
import { Switch } from './Switch';
import styles from './ComputerPanel.module.css';
import { SettingsSection } from './SettingsSection';
import { useSettingWriter } from './useSettingWriter';

export function ComputerPanel({ settings, desk }: { settings: Settings; desk: Desk }) {
  const write = useSettingWriter();
  const [login, setLogin] = useState(false);
  const [status, setStatus] = useState<{ text: string; error: boolean } | null>(null);
  useEffect(() => {
    void autostart.get().then(setLogin).catch(() => {});
  }, []);
  const lede = translate('settings.defaultMail.lede').split('mailto:');
  const keep = settings.keep_in_tray ? settings.keep_in_tray === 'on' : desk !== 'mac';
  return (
    <>
      <SettingsSection>
        <Switch label={translate('settings.openAtLogin')} on={login} onChange={(on) => {
          void autostart.set(on).catch(() => {}).then(() => autostart.get()).then(setLogin).catch(() => setLogin(on));
        }} />
        <Switch label={translate('settings.keepRunning')} hint={translate('settings.keepRunningHint')} on={keep} onChange={(on) => {
          void write('keep_in_tray', on ? 'on' : 'off').then(() => engineApi.setKeepInTray(on)).catch(() => {});
        }} />
      </SettingsSection>
      <SettingsSection title={translate('settings.defaultMail')}>
        <div className={styles.defaultMailLede}>
          {lede[0]}{lede.length > 1 ? <span className={styles.mono}>mailto:</span> : null}{lede.slice(1).join('mailto:')}
        </div>
        {status ? <div className={cx(styles.statusLine, styles.statusOk, status.error && styles.statusError)}>{status.text}</div> : null}
        <Button variant="secondary" onClick={() => {
          void engineApi.makeDefaultMailApp().then((t) => setStatus({ text: t ? String(t) : '', error: false })).catch((e) => setStatus({ text: errorText(e), error: true }));
        }}>{translate('settings.defaultMail.make')}</Button>
      </SettingsSection>
    </>
  );
}
