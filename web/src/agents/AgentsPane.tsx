// The Agents tab's pane: an empty area over which the shell places the
// studio's own view. It starts the studio, keeps the view on its box (hidden
// while a dialog is open or the tab is away) and in the page's theme, and
// shows the studio's error with a retry.
import { useEffect, useRef } from 'react';
import { translate } from '../catalog/catalog';
import { inShell, sendWindowTheme } from '../bridge/shell';
import { openExternal } from '../bridge/engineApi';
import { Button, Icon } from '../ui';
import { agentStudioStatus, placementSender, startAgentStudio, studioRect, useAgentStudioStatus } from './agentStudio';
import styles from './AgentsPane.module.css';

const SLIDE_MS = 900;

function dialogOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}

function useStudioTheme(): void {
  useEffect(() => {
    if (!inShell) return;
    const root = document.documentElement;
    const check = () => sendWindowTheme(root.classList.contains('dark'));
    check();
    const observer = new MutationObserver(check);
    observer.observe(root, { attributes: true, attributeFilter: ['class'] });
    return () => observer.disconnect();
  }, []);
}

function useStudioPlacement(pane: React.RefObject<HTMLDivElement | null>): void {
  useEffect(() => {
    if (!inShell) return;
    const send = placementSender();
    const place = () => send(studioRect(pane.current, dialogOpen()));
    place();
    // Every frame while the tab slides in, then on every change that can move the pane.
    const until = performance.now() + SLIDE_MS;
    let frame = requestAnimationFrame(function step(now) {
      place();
      if (now < until) frame = requestAnimationFrame(step);
    });
    const timer = window.setInterval(place, 500);
    const node = pane.current;
    const resize = new ResizeObserver(place);
    if (node) resize.observe(node);
    const tree = new MutationObserver(place);
    tree.observe(document.body, { childList: true, subtree: true });
    node?.addEventListener('transitionend', place);
    document.addEventListener('visibilitychange', place);
    window.addEventListener('resize', place);
    return () => {
      cancelAnimationFrame(frame);
      window.clearInterval(timer);
      resize.disconnect();
      tree.disconnect();
      node?.removeEventListener('transitionend', place);
      document.removeEventListener('visibilitychange', place);
      window.removeEventListener('resize', place);
      send(null);
    };
  }, [pane]);
}

export function AgentsPane() {
  const status = useAgentStudioStatus();
  const pane = useRef<HTMLDivElement>(null);
  useEffect(() => startAgentStudio(), []);
  useStudioTheme();
  useStudioPlacement(pane);

  return (
    <div ref={pane} className={styles.pane} data-testid="agents-pane">
      {status.state === 'error' ? (
        <div className={styles.error} data-testid="agent-studio-error" role="alert">
          <div className={styles.title}>{status.title}</div>
          <div className={styles.body}>{status.body}</div>
          {status.log ? (
            <details className={styles.log}>
              <summary>{translate('agentStudio.log')}</summary>
              <pre className={styles.logText}>{status.log}</pre>
            </details>
          ) : null}
          <div className={styles.actions}>
            <Button onClick={() => {
              agentStudioStatus.set({ state: 'idle' });
              startAgentStudio();
            }}>{translate('agentStudio.tryAgain')}</Button>
            {status.link ? (
              <Button variant="secondary" onClick={() => void openExternal(status.link!.url).catch(() => {})}>{status.link.label}</Button>
            ) : null}
          </div>
        </div>
      ) : (
        <div className={styles.waiting}>
          <Icon name="zap" size={22} />
          <span>{status.state === 'open' ? translate('agentStudio.open') : translate('agentStudio.startingLong')}</span>
        </div>
      )}
    </div>
  );
}
