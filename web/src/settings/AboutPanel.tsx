// About: the version, sharing diagnostics and saving the logs.
import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi, pickSavePath, revealPath } from '../bridge/engineApi';
import { inShell } from '../bridge/shell';
import { errorText } from '../bridge/errors';
import type { Settings } from '../bridge/types';
import { Button } from '../ui';
import { Switch } from './Switch';
import styles from './AboutPanel.module.css';
import { SettingsSection } from './SettingsSection';

export function AboutPanel({ settings }: { settings: Settings }) {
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
      <SettingsSection>
        <div className={styles.versionLine}>{translate('settings.versionLine', { version })}</div>
        <Switch label={translate('settings.shareDiagnostics')} hint={translate('settings.shareDiagnosticsHint')} on={on} onChange={(v) => void share(v)} />
        {shareError ? <div className={styles.shareError}>{shareError}</div> : null}
        {on && diagnostics.data && diagnostics.data.reportingAvailable === false ? (
          <div className={styles.shareDiagnosticsLocal}>{translate('settings.shareDiagnosticsLocal')}</div>
        ) : null}
      </SettingsSection>
      <SettingsSection title={translate('settings.saveLogs')}>
        <div className={styles.saveLogsHint}>{translate('settings.saveLogsHint')}</div>
        <Button variant="secondary" icon="download" disabled={saving} onClick={() => void saveLogs()}>{translate('settings.saveLogsButton')}</Button>
        {saved ? (
          <div className={styles.logsSaved}>
            {translate('settings.logsSaved', { name: saved.name })}{' '}
            {inShell ? <button className={styles.showInFolder} type="button" onClick={() => void revealPath(saved.path).catch(() => {})}>{translate('settings.showInFolder')}</button> : null}
          </div>
        ) : null}
        {saveError ? <div className={styles.alert} role="alert">{saveError}</div> : null}
      </SettingsSection>
    </>
  );
}
