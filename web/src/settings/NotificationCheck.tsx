// Whether the system shows the app's notifications, with a test button.
import { useEffect, useState } from 'react';
import { translate } from '../catalog/catalog';
import { notificationStatus, notificationTest } from '../bridge/engineApi';
import { Button, cx } from '../ui';
import styles from './NotificationCheck.module.css';

export function NotificationCheck() {
  const [status, setStatus] = useState<Record<string, unknown> | null>(null);
  const [busy, setBusy] = useState(false);
  // The shell answers before the system shows the toast (or not): the page says what was done and what to look for.
  const [sent, setSent] = useState(false);
  useEffect(() => {
    void notificationStatus().then(setStatus).catch(() => {});
  }, []);
  const s = status ?? {};
  const state = String(s.state ?? '');
  const line =
    s.error ? translate('settings.notifyStatus.refused', { error: String(s.error) })
    : state === 'denied' ? translate('settings.notifyStatus.denied')
    : state === 'notAsked' ? translate('settings.notifyStatus.notAsked')
    : state === 'allowed' ? (!s.banners ? translate('settings.notifyStatus.noBanners') : !s.sound ? translate('settings.notifyStatus.noSound') : translate('settings.notifyStatus.allowed'))
    : null;
  const bad = Boolean(s.error) || state === 'denied' || (state === 'allowed' && !s.banners);
  return (
    <div className={styles.notifyCheckBox} data-testid="notify-check">
      {line ? <div className={cx(styles.notifyLine, styles.notifyTone, bad && styles.notifyBad)}>{line}</div> : null}
      <div className={styles.onlyUnfocused}>{translate('settings.notifyStatus.onlyUnfocused')}</div>
      <Button variant="secondary" disabled={busy} onClick={() => {
        setBusy(true);
        setSent(false);
        void notificationTest()
          .then((answer) => {
            setStatus(answer);
            setSent(true);
          })
          .catch(() => {})
          .finally(() => setBusy(false));
      }}>{translate('settings.notifyTest')}</Button>
      {sent ? <div role="status" className={styles.onlyUnfocused} data-testid="notify-test-sent">{translate('settings.notifyTestSent')}</div> : null}
    </div>
  );
}
