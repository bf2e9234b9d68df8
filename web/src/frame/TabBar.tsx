// The tab bar at the top of the rail: one button per tab, the unread count on Mail.
// It follows the tabs pattern: the shown tab is the bar's one Tab stop, and the
// arrow keys, Home and End show another tab and move focus to it.
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { translate } from '../catalog/catalog';
import { appStore, useApp, type Tab } from './appStore';
import type { Desk } from './desk';
import type { AccountView } from '../bridge/types';
import { Icon, cx } from '../ui';
import { tabPanelId, tabAfterKey, tabButtonId } from './tabBarKeys';
import styles from './TabBar.module.css';

const tabs: { id: Tab; label: string; icon: string; title: string; digit: number }[] = [
  { id: 'mail', label: 'tabs.mail', icon: 'inbox', title: 'tabs.mailTitle', digit: 1 },
  { id: 'contacts', label: 'tabs.contacts', icon: 'users', title: 'tabs.contactsTitle', digit: 2 },
  { id: 'calendar', label: 'tabs.calendar', icon: 'calendar', title: 'tabs.calendarTitle', digit: 3 },
  { id: 'recurring', label: 'recurring.title', icon: 'repeat', title: 'recurring.tabTitle', digit: 4 },
  { id: 'files', label: 'files.title', icon: 'paperclip', title: 'files.tabTitle', digit: 5 },
  { id: 'agents', label: 'tabs.agents', icon: 'zap', title: 'tabs.agentsTitle', digit: 6 },
];

const narrowBarPx = 190;
const tabOrder = tabs.map((t) => t.id);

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
  const badgeRef = useRef<HTMLSpanElement>(null);
  const [compact, setCompact] = useState(false);
  // A bar too narrow for an inactive Mail tab as wide as its icon and count (a
  // small or zoomed window) puts the count in the tab's corner.
  const rowRef = useRef<HTMLDivElement>(null);
  const [narrow, setNarrow] = useState(false);
  useLayoutEffect(() => {
    const row = rowRef.current;
    if (!row) return;
    const observer = new ResizeObserver(() => setNarrow(row.clientWidth < narrowBarPx));
    observer.observe(row);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    const tab = activeRef.current;
    const label = labelRef.current;
    if (!tab || !label) return;
    // Room for the icon, the label and, on Mail, the badge; else the label goes.
    const measure = () => {
      const badgeWidth = badgeRef.current && tab.contains(badgeRef.current) ? badgeRef.current.offsetWidth + 4 : 0;
      setCompact(tab.offsetWidth < label.scrollWidth + 32 + badgeWidth);
    };
    // The observer's first report comes after the frame's layout and before
    // its paint, so measuring here too would only force an early layout.
    const observer = new ResizeObserver(measure);
    observer.observe(tab);
    return () => observer.disconnect();
  }, [shown, badge]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const to = tabAfterKey(tabOrder, shown, e.key);
    if (!to) return;
    e.preventDefault();
    e.stopPropagation();
    appStore.getState().set({ tab: to });
    document.getElementById(tabButtonId(to))?.focus();
  };

  return (
    <div ref={rowRef} className={cx(styles.row, narrow && styles.narrow)} role="tablist" aria-label={translate('tabs.label')} aria-orientation="horizontal" onKeyDown={onKeyDown}>
      {tabs.map((t) => {
        const active = t.id === shown;
        const mailBadge = t.id === 'mail' && badge;
        return (
          <button key={t.id} ref={active ? activeRef : undefined} type="button" role="tab" id={tabButtonId(t.id)} aria-selected={active} aria-controls={tabPanelId} tabIndex={active ? 0 : -1} className={cx(`ornevo-nav-item ${styles.row2}`, styles.muted, compact && styles.mutedOn, active && styles.mutedOn2, active && mailBadge && styles.withBadge, active && mailBadge && compact && styles.withBadgeCompact, !active && mailBadge && styles.inactiveWithBadge)}
            aria-label={mailBadge ? `${translate(t.label)}, ${translate('list.unread', { count: badge })}` : translate(t.label)} title={translate(t.title, { keys: keys(t.digit) })} data-testid={`tab-${t.id}`}
            onClick={() => appStore.getState().set({ tab: t.id })}
            >
            <Icon name={t.icon} size={14} className={styles.tabIcon} />
            {active ? (
              <span className={cx(styles.tabActiveLabel, compact && styles.tabActiveLabel2On)} ref={labelRef} data-testid="tab-active-label">
                {translate(t.label)}
              </span>
            ) : null}
            {mailBadge ? (
              <span ref={active ? badgeRef : undefined} aria-hidden="true" className={cx(styles.badge, active ? styles.badgeActive : styles.badgeInactive)} data-testid="tab-mail-unread" title={translate('list.unread', { count: badge })}>
                {badge}
              </span>
            ) : null}
          </button>
        );
      })}
    </div>
  );
}
