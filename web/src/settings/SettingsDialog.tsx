// The Settings dialog: six tabs of stored choices, the account list, and the
// diagnostics section. Every choice is an engine setting read back through
// the `settings` query.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { autostart, engineApi, notificationStatus, notificationTest, pickSavePath, revealPath } from '../bridge/engineApi';
import { inShell } from '../bridge/shell';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import type { AccountView, Settings } from '../bridge/types';
import type { Desk } from '../frame/desk';
import { Button, Dialog, Icon, cx } from '../ui';
import { AccountList } from './AccountList';
import styles from './SettingsDialog.module.css';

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

function useSettingWriter() {
  const client = useQueryClient();
  return async (key: string, value: string) => {
    await engineApi.setSetting(key, value).catch(() => {});
    await client.invalidateQueries({ queryKey: ['settings'] });
  };
}

function Section({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className={`ov-settings-section ${styles.section}`}>
      {title ? <h3 className={styles.title}>{title}</h3> : null}
      {children}
    </section>
  );
}

function Segmented({ label, value, options, onChange }: { label: string; value: string; options: [string, string][]; onChange: (v: string) => void }) {
  return (
    <div className={styles.segmentedRow}>
      <span className={styles.segmentedLabel}>{label}</span>
      <div className={styles.segments} role="radiogroup" aria-label={label}>
        {options.map(([v, text]) => (
          <button className={cx(styles.segment, styles.segmentTone, value === v && styles.segmentOn)} key={v} type="button" role="radio" aria-checked={value === v} onClick={() => onChange(v)}>
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}

function Switch({ label, hint, on, onChange, testId }: { label: string; hint?: string; on: boolean; onChange: (on: boolean) => void; testId?: string }) {
  return (
    <label className={styles.switchRow}>
      <span className={styles.switchText}>
        {label}
        {hint ? <span className={styles.hint}>{hint}</span> : null}
      </span>
      <input type="checkbox" role="switch" checked={on} onChange={(e) => onChange(e.target.checked)} data-testid={testId} />
    </label>
  );
}

function NotificationCheck() {
  const [status, setStatus] = useState<Record<string, unknown> | null>(null);
  const [busy, setBusy] = useState(false);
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
        void notificationTest().then(setStatus).catch(() => {}).finally(() => setBusy(false));
      }}>{translate('settings.notifyTest')}</Button>
    </div>
  );
}

function ComputerPanel({ settings, desk }: { settings: Settings; desk: Desk }) {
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
      <Section>
        <Switch label={translate('settings.openAtLogin')} on={login} onChange={(on) => {
          void autostart.set(on).catch(() => {}).then(() => autostart.get()).then(setLogin).catch(() => setLogin(on));
        }} />
        <Switch label={translate('settings.keepRunning')} hint={translate('settings.keepRunningHint')} on={keep} onChange={(on) => {
          void write('keep_in_tray', on ? 'on' : 'off').then(() => engineApi.setKeepInTray(on)).catch(() => {});
        }} />
      </Section>
      <Section title={translate('settings.defaultMail')}>
        <div className={styles.defaultMailLede}>
          {lede[0]}{lede.length > 1 ? <span className={styles.mono}>mailto:</span> : null}{lede.slice(1).join('mailto:')}
        </div>
        {status ? <div className={cx(styles.statusLine, styles.statusOk, status.error && styles.statusError)}>{status.text}</div> : null}
        <Button variant="secondary" onClick={() => {
          void engineApi.makeDefaultMailApp().then((t) => setStatus({ text: t ? String(t) : '', error: false })).catch((e) => setStatus({ text: errorText(e), error: true }));
        }}>{translate('settings.defaultMail.make')}</Button>
      </Section>
    </>
  );
}

function AboutPanel({ settings }: { settings: Settings }) {
  const client = useQueryClient();
  const diagnostics = useQuery({ queryKey: ['diagnostics'], queryFn: engineApi.diagnostics, retry: false });
  const [pending, setPending] = useState<boolean | null>(null);
  const [shareError, setShareError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState<{ name: string; path: string } | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  const on = pending ?? settings.share_diagnostics === 'on';
  const version = String(diagnostics.data?.appVersion ?? '0.1.0');
  const share = async (next: boolean) => {
    setPending(next);
    setShareError(null);
    try {
      await engineApi.setSetting('share_diagnostics', next ? 'on' : 'off');
      await Promise.all([client.invalidateQueries({ queryKey: ['settings'] }), client.invalidateQueries({ queryKey: ['diagnostics'] })]);
    } catch (e) {
      setShareError(errorText(e));
    } finally {
      setPending(null);
    }
  };
  const saveLogs = async () => {
    setSaving(true);
    setSaveError(null);
    try {
      let path: string | undefined;
      if (inShell) {
        const d = new Date();
        const two = (n: number) => String(n).padStart(2, '0');
        const chosen = await pickSavePath(`ornevo-mail-logs-${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}.txt`);
        if (!chosen) return;
        path = chosen;
      }
      const answer = await engineApi.saveLogs(path);
      setSaved({ name: answer.path.split(/[/\\]/).pop() ?? answer.path, path: answer.path });
    } catch (e) {
      setSaveError(errorText(e));
    } finally {
      setSaving(false);
    }
  };
  return (
    <>
      <Section>
        <div className={styles.versionLine}>{translate('settings.versionLine', { version })}</div>
        <Switch label={translate('settings.shareDiagnostics')} hint={translate('settings.shareDiagnosticsHint')} on={on} onChange={(v) => void share(v)} />
        {shareError ? <div className={styles.shareError}>{shareError}</div> : null}
        {on && diagnostics.data && diagnostics.data.reportingAvailable === false ? (
          <div className={styles.shareDiagnosticsLocal}>{translate('settings.shareDiagnosticsLocal')}</div>
        ) : null}
      </Section>
      <Section title={translate('settings.saveLogs')}>
        <div className={styles.saveLogsHint}>{translate('settings.saveLogsHint')}</div>
        <Button variant="secondary" icon="download" disabled={saving} onClick={() => void saveLogs()}>{translate('settings.saveLogsButton')}</Button>
        {saved ? (
          <div className={styles.logsSaved}>
            {translate('settings.logsSaved', { name: saved.name })}{' '}
            {inShell ? <button className={styles.showInFolder} type="button" onClick={() => void revealPath(saved.path).catch(() => {})}>{translate('settings.showInFolder')}</button> : null}
          </div>
        ) : null}
        {saveError ? <div className={styles.alert} role="alert">{saveError}</div> : null}
      </Section>
    </>
  );
}

function ReadingPanel({ settings }: { settings: Settings }) {
  const client = useQueryClient();
  const write = useSettingWriter();
  const senders = useQuery({ queryKey: ['allowedSenders'], queryFn: engineApi.allowedSenders });
  return (
    <Section>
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
    </Section>
  );
}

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
  let panel: ReactNode = null;
  if (tab === 'appearance')
    panel = (
      <Section>
        <Segmented label={translate('settings.theme')} value={s.theme ?? 'system'} onChange={(v) => void write('theme', v)}
          options={[['system', translate('settings.theme.system')], ['light', translate('settings.theme.light')], ['dark', translate('settings.theme.dark')]]} />
        <Segmented label={translate('settings.density')} value={s.density ?? 'comfortable'} onChange={(v) => void write('density', v)}
          options={[['comfortable', translate('settings.density.comfortable')], ['compact', translate('settings.density.compact')]]} />
      </Section>
    );
  else if (tab === 'reading') panel = <ReadingPanel settings={s} />;
  else if (tab === 'notifications')
    panel = (
      <Section>
        <Switch label={translate('settings.notifyNewMail')} hint={translate('settings.notifyNewMailHint')} on={s.notifications !== 'off'}
          onChange={(on) => void write('notifications', on ? 'on' : 'off')} />
        <NotificationCheck />
        {accounts.map((a) => (
          <Switch key={a.id} label={a.address} on={a.notify} onChange={(on) => {
            void engineApi.setNotify(a.id, on).catch(() => {}).then(() => client.invalidateQueries({ queryKey: ['accounts'] }));
          }} />
        ))}
      </Section>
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
