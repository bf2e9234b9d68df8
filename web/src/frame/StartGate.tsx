// Chooses the first screen: a blank page while the start queries load, then
// onboarding (once), the sign-in screen, or the main frame. It also owns the
// page-long subscriptions: engine events, opened links and notifications, and
// the reports of what the window shows.
import { lazy, Suspense, useEffect, useMemo, useRef, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { engineApi, onWindowFocus } from '../bridge/engineApi';
import { appStore, openFromNotification, useApp } from './appStore';
import { detectDesk } from './desk';
import { listenEvent, onCoreEvent } from '../bridge/shell';
import { applyTheme } from './theme';
import { handleCoreEvent, type SyncStatus } from './events';
import { MainFrame } from './MainFrame';
import { handleMailto } from '../compose';
import { SignInScreen } from '../signin';
import styles from './StartGate.module.css';

// A signed-in start never shows the first-run tour: its code loads only when
// the gate chooses it, so the start bundle does not carry it.
const Onboarding = lazy(() => import('../onboarding').then((m) => ({ default: m.Onboarding })));

export function StartGate() {
  const desk = useMemo(detectDesk, []);
  const client = useQueryClient();
  // The page asked for both before React started (main.tsx): an answer that
  // arrives before these mount is the start's own, not one to ask again. The
  // engine's events still refresh them.
  const accounts = useQuery({ queryKey: ['accounts'], queryFn: engineApi.accounts, refetchOnMount: false });
  const settings = useQuery({ queryKey: ['settings'], queryFn: engineApi.settings, refetchOnMount: false });
  const [sync, setSync] = useState<SyncStatus>({ at: null, offline: false });
  const syncRef = useRef(sync);
  const [onboardingDone, setOnboardingDone] = useState(false);
  const folder = useApp((s) => s.folder);
  const accountId = useApp((s) => s.accountId);

  const theme = settings.data?.theme;
  useEffect(() => applyTheme(theme), [theme]);

  useEffect(() => {
    const stops: Promise<() => void>[] = [
      onCoreEvent((event) => {
        syncRef.current = handleCoreEvent(event, client, syncRef.current);
        setSync(syncRef.current);
      }),
      listenEvent('open-url', (payload) => {
        if (typeof payload === 'string') void handleMailto(payload);
      }),
      listenEvent('notification-open', (payload) => openFromNotification(payload)),
    ];
    return () => stops.forEach((stop) => void stop.then((f) => f()));
  }, [client]);

  useEffect(() => {
    const report = (focused: boolean) => void engineApi.setView({ focused, accountId, folder }).catch(() => {});
    report(document.hasFocus());
    return onWindowFocus(report);
  }, [folder, accountId]);

  if (accounts.isPending || settings.isPending) {
    return <div className={styles.startBlank} data-testid="start-blank" />;
  }
  const list = accounts.data;
  if (!list || list.length === 0) {
    const blank = <div className={styles.startBlank} data-testid="start-blank" />;
    if (!onboardingDone && settings.data?.onboarded !== '1') {
      return (
        <Suspense fallback={blank}>
          <Onboarding
            desk={desk}
            onDone={() => {
              setOnboardingDone(true);
              engineApi
                .setSetting('onboarded', '1')
                .then(() => client.invalidateQueries({ queryKey: ['settings'] }))
                .catch(() => {});
            }}
          />
        </Suspense>
      );
    }
    return <SignInScreen desk={desk} />;
  }
  return <MainFrame desk={desk} accounts={list} sync={sync} />;
}

export { appStore };
