// The Settings dialog: six tabs of stored choices, the account list, and the
// diagnostics section. Every choice is an engine setting read back through
// the `settings` query.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { autostart, engineApi, notificationStatus, notificationTest, pickSavePath, revealPath } from '../bridge/engineApi';
import { inShell } from '../bridge/shell';
import { appStore, useApp } from '../bridge/appStore';
import { errorText } from '../bridge/errors';
import { setUpdateChannel } from '../frame/useUpdate';
import { UpdatePanel } from './UpdatePanel';
import type { AccountView, Settings } from '../bridge/types';
import type { Desk } from '../bridge/desk';
import { Button, Dialog, Icon } from '../ui';
import { AccountList } from './AccountList';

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
    <section className="ov-settings-section" style={{ marginBottom: 18 }}>
      {title ? <h3 style={{ fontSize: 12.5, fontWeight: 650, color: 'var(--c-fg-2)', margin: '0 0 8px' }}>{title}</h3> : null}
      {children}
    </section>
  );
}

function Segmented({ label, value, options, onChange }: { label: string; value: string; options: [string, string][]; onChange: (v: string) => void }) {
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 10 }}>
      <span style={{ flex: 1, fontSize: 13 }}>{label}</span>
      <div role="radiogroup" aria-label={label} style={{ display: 'inline-flex', border: '1px solid var(--c-border)', borderRadius: 8, overflow: 'hidden' }}>
        {options.map(([v, text]) => (
          <button key={v} type="button" role="radio" aria-checked={value === v} onClick={() => onChange(v)}
            style={{ border: 'none', padding: '5px 12px', fontSize: 12.5, cursor: 'pointer', background: value === v ? 'var(--c-accent)' : 'transparent', color: value === v ? '#fff' : 'var(--c-fg)' }}>
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}

function Switch({ label, hint, on, onChange, testId }: { label: string; hint?: string; on: boolean; onChange: (on: boolean) => void; testId?: string }) {
  return (
    <label style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 10, fontSize: 13 }}>
      <span style={{ flex: 1 }}>
        {label}
        {hint ? <span style={{ display: 'block', fontSize: 11.5, color: 'var(--c-fg-3)' }}>{hint}</span> : null}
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
    <div data-testid="notify-check" style={{ marginBottom: 12 }}>
      {line ? <div style={{ fontSize: 12.5, color: bad ? 'var(--c-error)' : 'var(--c-fg-2)' }}>{line}</div> : null}
      <div style={{ fontSize: 11.5, color: 'var(--c-fg-3)', margin: '4px 0 8px' }}>{translate('settings.notifyStatus.onlyUnfocused')}</div>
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
        <div style={{ fontSize: 12.5, color: 'var(--c-fg-2)', marginBottom: 8 }}>
          {lede[0]}{lede.length > 1 ? <span style={{ fontFamily: 'var(--font-mono)' }}>mailto:</span> : null}{lede.slice(1).join('mailto:')}
        </div>
        {status ? <div style={{ fontSize: 12.5, marginBottom: 8, color: status.error ? 'var(--c-error)' : 'var(--c-success)' }}>{status.text}</div> : null}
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
        <UpdatePanel channel={settings.update_channel ?? 'stable'} onChannel={async (value) => {
          await setUpdateChannel(value);
          await client.invalidateQueries({ queryKey: ['settings'] });
        }} />
        <Switch label={translate('settings.shareDiagnostics')} hint={translate('settings.shareDiagnosticsHint')} on={on} onChange={(v) => void share(v)} />
        {shareError ? <div style={{ fontSize: 12.5, color: 'var(--c-error)' }}>{shareError}</div> : null}
        {on && diagnostics.data && diagnostics.data.reportingAvailable === false ? (
          <div style={{ fontSize: 12, color: 'var(--c-fg-3)' }}>{translate('settings.shareDiagnosticsLocal')}</div>
        ) : null}
      </Section>
      <Section title={translate('settings.saveLogs')}>
        <div style={{ fontSize: 12, color: 'var(--c-fg-3)', marginBottom: 8 }}>{translate('settings.saveLogsHint')}</div>
        <Button variant="secondary" icon="download" disabled={saving} onClick={() => void saveLogs()}>{translate('settings.saveLogsButton')}</Button>
        {saved ? (
          <div style={{ fontSize: 12.5, marginTop: 8 }}>
            {translate('settings.logsSaved', { name: saved.name })}{' '}
            {inShell ? <button type="button" onClick={() => void revealPath(saved.path).catch(() => {})} style={{ border: 'none', background: 'none', color: 'var(--c-accent)', cursor: 'pointer' }}>{translate('settings.showInFolder')}</button> : null}
          </div>
        ) : null}
        {saveError ? <div role="alert" style={{ fontSize: 12.5, color: 'var(--c-error)', marginTop: 8 }}>{saveError}</div> : null}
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
        <div style={{ marginBottom: 12 }}>
          <div style={{ fontSize: 12.5, fontWeight: 600, marginBottom: 6 }}>{translate('settings.allowedSenders')}</div>
          {senders.data.map((s) => (
            <div key={s} style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '3px 0' }}>
              <span style={{ flex: 1, fontFamily: 'var(--font-mono)', fontSize: 12.5 }}>{s}</span>
              <Button variant="secondary" style={{ padding: '3px 9px', fontSize: 12 }} onClick={() => {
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
      <div ref={list} role="tablist" aria-orientation="vertical" aria-label={translate('settings.categories')} onKeyDown={onKeyDown}
        style={{ width: 200, flex: 'none', padding: 10, borderRight: '1px solid var(--c-border)', display: 'flex', flexDirection: 'column', gap: 2 }}>
        {tabs.map((t) => (
          <button key={t.id} id={`settings-tab-${t.id}`} type="button" role="tab" aria-selected={tab === t.id} aria-controls="settings-panel" tabIndex={tab === t.id ? 0 : -1}
            className="ornevo-nav-item" onClick={() => choose(t.id)} data-testid={`settings-tab-${t.id}`}
            style={{ display: 'flex', alignItems: 'center', gap: 8, border: 'none', borderRadius: 8, padding: '8px 10px', cursor: 'pointer', fontSize: 13, textAlign: 'left',
              background: tab === t.id ? 'var(--c-accent-soft)' : 'transparent', color: tab === t.id ? 'var(--c-accent)' : 'var(--c-fg)' }}>
            <Icon name={t.icon} size={15} />{translate(t.label)}
          </button>
        ))}
      </div>
      <div role="tabpanel" id="settings-panel" aria-labelledby={`settings-tab-${tab}`} data-testid={`settings-panel-${tab}`} style={{ flex: 1, overflowY: 'auto', padding: 20 }}>
        <h2 style={{ fontSize: 16, margin: '0 0 14px' }}>{translate(current.label)}</h2>
        {panel}
      </div>
    </Dialog>
  );
}
