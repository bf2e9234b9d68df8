// The Settings dialog: six tabs of stored choices, the account list, and the
// diagnostics section. Every choice is an engine setting read back through
// the `settings` query.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import type { AccountView } from '../bridge/types';
import type { Desk } from '../frame/desk';
import { Dialog, Icon, cx } from '../ui';
import { AccountList } from './AccountList';
import styles from './SettingsDialog.module.css';
import { SettingsSection } from './SettingsSection';
import { Segmented } from './Segmented';
import { Switch } from './Switch';
import { NotificationCheck } from './NotificationCheck';
import { ComputerPanel } from './ComputerPanel';
import { AboutPanel } from './AboutPanel';
import { ReadingPanel } from './ReadingPanel';
import { useSettingWriter } from './useSettingWriter';

const tabs = [
  { id: 'appearance', label: 'settings.appearance', icon: 'sun' },
  { id: 'reading', label: 'settings.reading', icon: 'mail' },
  { id: 'notifications', label: 'settings.notifications', icon: 'bell' },
  { id: 'computer', label: 'settings.thisComputer', icon: 'settings' },
  { id: 'accounts', label: 'settings.accounts', icon: 'users' },
  { id: 'about', label: 'settings.about', icon: 'spark' },
] as const;
type TabId = (typeof tabs)[number]['id'];

// The tab last chosen, for the rest of the page's life.
let rememberedTab: TabId = 'appearance';

export function SettingsDialog({ accounts, desk }: { accounts: AccountView[]; desk: Desk }) {
  const open = useApp((s) => s.settingsOpen);
  const client = useQueryClient();
  const settings = useQuery({ queryKey: ['settings'], queryFn: engineApi.settings });
  const write = useSettingWriter();
  const [tab, setTab] = useState<TabId>(rememberedTab);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (open) setTab(rememberedTab);
  }, [open]);
  const choose = (id: TabId) => {
    rememberedTab = id;
    setTab(id);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const i = tabs.findIndex((t) => t.id === tab);
    const to = e.key === 'ArrowDown' ? (i + 1) % tabs.length : e.key === 'ArrowUp' ? (i - 1 + tabs.length) % tabs.length : e.key === 'Home' ? 0 : e.key === 'End' ? tabs.length - 1 : -1;
    if (to < 0) return;
    e.preventDefault();
    choose(tabs[to].id);
    list.current?.querySelector<HTMLElement>(`#settings-tab-${tabs[to].id}`)?.focus();
  };
  const s = settings.data ?? {};
  const current = tabs.find((t) => t.id === tab)!;
  let panel: ReactNode;
  if (tab === 'appearance')
    panel = (
      <SettingsSection>
        <Segmented label={translate('settings.theme')} value={s.theme ?? 'system'} onChange={(v) => void write('theme', v)}
          options={[['system', translate('settings.theme.system')], ['light', translate('settings.theme.light')], ['dark', translate('settings.theme.dark')]]} />
        <Segmented label={translate('settings.density')} value={s.density ?? 'comfortable'} onChange={(v) => void write('density', v)}
          options={[['comfortable', translate('settings.density.comfortable')], ['compact', translate('settings.density.compact')]]} />
      </SettingsSection>
    );
  else if (tab === 'reading') panel = <ReadingPanel settings={s} />;
  else if (tab === 'notifications')
    panel = (
      <SettingsSection>
        <Switch label={translate('settings.notifyNewMail')} hint={translate('settings.notifyNewMailHint')} on={s.notifications !== 'off'}
          onChange={(on) => void write('notifications', on ? 'on' : 'off')} />
        <NotificationCheck />
        {accounts.map((a) => (
          <Switch key={a.id} label={a.address} on={a.notify} onChange={(on) => {
            void engineApi.setNotify(a.id, on).catch(() => {}).then(() => client.invalidateQueries({ queryKey: ['accounts'] }));
          }} />
        ))}
      </SettingsSection>
    );
  else if (tab === 'computer') panel = <ComputerPanel settings={s} desk={desk} />;
  else if (tab === 'accounts') panel = <AccountList accounts={accounts} />;
  else panel = <AboutPanel settings={s} />;

  return (
    <Dialog open={open} onClose={() => appStore.getState().set({ settingsOpen: false })} title={translate('settings.title')} width={680} testId="settings-dialog"
      bodyStyle={{ padding: 0, display: 'flex', height: 'min(620px, 72vh)' }}>
      <div className={styles.tabList} ref={list} role="tablist" aria-orientation="vertical" aria-label={translate('settings.categories')} onKeyDown={onKeyDown}>
        {tabs.map((t) => (
          <button key={t.id} id={`settings-tab-${t.id}`} type="button" role="tab" aria-selected={tab === t.id} aria-controls="settings-panel" tabIndex={tab === t.id ? 0 : -1}
            className={cx(`ornevo-nav-item ${styles.tab}`, styles.tabTone, tab === t.id && styles.tabActive)} onClick={() => choose(t.id)} data-testid={`settings-tab-${t.id}`}>
            <Icon name={t.icon} size={15} />{translate(t.label)}
          </button>
        ))}
      </div>
      <div className={styles.panel} role="tabpanel" id="settings-panel" aria-labelledby={`settings-tab-${tab}`} data-testid={`settings-panel-${tab}`}>
        <h2 className={styles.panelTitle}>{translate(current.label)}</h2>
        {panel}
      </div>
    </Dialog>
  );
}
