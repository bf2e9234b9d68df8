// The left column of the main window: the tab bar, the shown tab's rail, the
// chosen address with the settings button, and the width handle.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { translate } from '../catalog/catalog';
import { appStore, useApp, type Tab } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import type { AccountView } from '../bridge/types';
import { Avatar, Icon, IconButton, ResizeHandle } from '../ui';
import { usePaneWidth } from '../ui/paneWidths';
import styles from './RailHost.module.css';

const tabs: { id: Tab; label: string; icon: string; title: string; digit: number }[] = [
  { id: 'mail', label: 'tabs.mail', icon: 'inbox', title: 'tabs.mailTitle', digit: 1 },
  { id: 'contacts', label: 'tabs.contacts', icon: 'users', title: 'tabs.contactsTitle', digit: 2 },
  { id: 'calendar', label: 'tabs.calendar', icon: 'calendar', title: 'tabs.calendarTitle', digit: 3 },
  { id: 'recurring', label: 'recurring.title', icon: 'repeat', title: 'recurring.tabTitle', digit: 4 },
  { id: 'files', label: 'files.title', icon: 'paperclip', title: 'files.tabTitle', digit: 5 },
  { id: 'agents', label: 'tabs.agents', icon: 'zap', title: 'tabs.agentsTitle', digit: 6 },
];

export const railLook: Record<Desk, CSSProperties> = {
  mac: { background: 'var(--c-bg)', padding: '10px 10px 12px' },
  win: { background: 'var(--c-bg)', padding: '14px 10px 12px' },
  linux: { background: 'var(--c-panel-2)', padding: '12px 10px 12px' },
};

export function unreadBadge(accounts: AccountView[]): string | null {
  const total = accounts.filter((a) => a.state === 'active').reduce((sum, a) => sum + (a.unread || 0), 0);
  if (total <= 0) return null;
  return total > 99 ? '99+' : String(total);
}

export function TabBar({ desk, accounts }: { desk: Desk; accounts: AccountView[] }) {
  const shown = useApp((s) => s.tab);
  const keys = (digit: number) => (desk === 'mac' ? `⌘${digit}` : `Ctrl+${digit}`);
  const badge = unreadBadge(accounts);
  const activeRef = useRef<HTMLButtonElement>(null);
  const labelRef = useRef<HTMLSpanElement>(null);
  const [compact, setCompact] = useState(false);

  useLayoutEffect(() => {
    const tab = activeRef.current;
    const label = labelRef.current;
    if (!tab || !label) return;
    const measure = () => setCompact(tab.offsetWidth < label.scrollWidth + 32);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(tab);
    return () => observer.disconnect();
  }, [shown]);

  return (
    <div className={styles.box} role="tablist" aria-label={translate('tabs.label')}>
      {tabs.map((t) => {
        const active = t.id === shown;
        const mailBadge = t.id === 'mail' && badge;
        return (
          <button key={t.id} ref={active ? activeRef : undefined} type="button" role="tab" aria-selected={active} className={`ornevo-nav-item ${styles.button}`}
            aria-label={translate(t.label)} title={translate(t.title, { keys: keys(t.digit) })} data-testid={`tab-${t.id}`}
            onClick={() => appStore.getState().set({ tab: t.id })}
            style={{ gap: compact ? 0 : 6, flex: active ? 1 : 'none', width: active ? undefined : 34, padding: active ? '0 8px' : 0, color: active ? 'var(--c-fg)' : 'var(--c-fg-2)', fontWeight: active ? 650 : 500, background: active ? 'var(--c-panel)' : 'transparent', boxShadow: active ? '0 1px 2px rgba(0,0,0,.06), 0 0 0 1px var(--c-border)' : 'none' }}>
            <Icon name={t.icon} size={14} />
            {active ? (
              <span className={styles.tabActiveLabel} ref={labelRef} data-testid="tab-active-label" style={{ maxWidth: compact ? 0 : undefined }}>
                {translate(t.label)}
              </span>
            ) : null}
            {mailBadge ? (
              <span data-testid="tab-mail-unread" title={translate('list.unread', { count: badge })}
                style={active
                  ? { height: 16, padding: '0 5px', borderRadius: 999, fontSize: 10.5, fontWeight: 700, background: 'var(--c-accent)', color: '#fff', display: 'inline-flex', alignItems: 'center', marginLeft: 4 }
                  : { position: 'absolute', top: -4, right: -4, height: 15, padding: '0 4px', borderRadius: 999, fontSize: 9.5, fontWeight: 700, background: 'var(--c-accent)', color: '#fff', boxShadow: '0 0 0 2px var(--c-inset)', display: 'inline-flex', alignItems: 'center' }}>
                {badge}
              </span>
            ) : null}
          </button>
        );
      })}
    </div>
  );
}

export function RailAccount({ accounts }: { accounts: AccountView[] }) {
  const chosen = useApp((s) => s.accountId);
  const account = accounts.find((a) => a.id === chosen) ?? accounts[0];
  return (
    <div className={styles.railAccount} data-testid="rail-account">
      {account ? (
        <>
          <Avatar name={account.displayName || account.address} color={account.color} size={28} />
          <div className={styles.box2}>
            <div className={styles.box3}>{account.displayName || account.address}</div>
            <div className={styles.box4}>{account.address}</div>
          </div>
        </>
      ) : (
        <div className={styles.box5} />
      )}
      <IconButton icon="settings" title={translate('settings.title')} box={28} onClick={() => appStore.getState().set({ settingsOpen: true })} />
    </div>
  );
}

export function RailHost({ desk, accounts, children }: { desk: Desk; accounts: AccountView[]; children: ReactNode }) {
  const width = usePaneWidth('rail');
  return (
    <div className={styles.railHost} data-testid="rail-host" style={{ width, ...railLook[desk] }}>
      <div data-testid="rail-header">
        <TabBar desk={desk} accounts={accounts} />
      </div>
      <div className={styles.box6}>{children}</div>
      <RailAccount accounts={accounts} />
      <ResizeHandle pane="rail" />
    </div>
  );
}
