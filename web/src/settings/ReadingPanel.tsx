// Reading settings: remote pictures, the allowed senders and the undo-send window.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import type { Settings } from '../bridge/types';
import { Button } from '../ui';
import { Segmented } from './Segmented';
import { Switch } from './Switch';
import styles from './ReadingPanel.module.css';
import { SettingsSection } from './SettingsSection';
import { useSettingWriter } from './useSettingWriter';

export function ReadingPanel({ settings }: { settings: Settings }) {
  const client = useQueryClient();
  const write = useSettingWriter();
  const senders = useQuery({ queryKey: ['allowedSenders'], queryFn: engineApi.allowedSenders });
  return (
    <SettingsSection>
      <Segmented label={translate('settings.remoteImages')} value={settings.remote_images === 'always' ? 'always' : 'ask'}
        options={[['ask', translate('settings.remoteImages.ask')], ['always', translate('settings.remoteImages.always')]]} onChange={(v) => void write('remote_images', v)} />
      {senders.data && senders.data.length > 0 ? (
        <div className={styles.notifyCheckBox}>
          <div className={styles.allowedSenders}>{translate('settings.allowedSenders')}</div>
          {senders.data.map((s) => (
            <div className={styles.allowedSender} key={s}>
              <span className={styles.senderAddress}>{s}</span>
              <Button className={styles.remove} variant="secondary"  onClick={() => {
                void engineApi.removeAllowedSender(s).catch(() => {}).then(() => client.invalidateQueries({ queryKey: ['allowedSenders'] }));
              }}>{translate('action.remove')}</Button>
            </div>
          ))}
        </div>
      ) : null}
      <Switch label={translate('settings.undoSend')} hint={translate('settings.undoSendHint')} on={settings.undo_send === 'on'} testId="undo-send"
        onChange={(on) => void write('undo_send', on ? 'on' : 'off')} />
    </SettingsSection>
  );
}
