// What the update screens show for a status: the status line, the text of an
// installation that does not update itself, and whether the bar is due.
import type { UpdateStatus } from '../bridge/engineApi';

export interface LineText {
  key: string;
  vars?: Record<string, string | number>;
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const str = (v: unknown): string => (typeof v === 'string' ? v : '');

export function updatesItself(status: UpdateStatus | undefined): boolean {
  return status?.support.mode === 'inApp';
}

/** The status line; `time` turns `checkedAt` into a local time of day. */
export function updateLine(state: UpdateStatus['state'], time: (ms: number) => string): LineText {
  switch (state.state) {
    case 'checking':
      return { key: 'update.checking' };
    case 'upToDate':
      return { key: 'update.upToDate', vars: { time: time(num(state.checkedAt) ?? 0) } };
    case 'downloading': {
      const version = str(state.version);
      const total = num(state.total);
      if (!total) return { key: 'update.downloading', vars: { version } };
      const pct = Math.min(100, Math.round(((num(state.received) ?? 0) / total) * 100));
      return { key: 'update.downloadingPct', vars: { version, pct } };
    }
    case 'ready':
      return { key: 'update.ready', vars: { version: str(state.version) } };
    case 'refused':
      return { key: 'update.refused', vars: { version: str(state.version) } };
    case 'failed':
      return { key: 'update.failed' };
    default:
      return { key: 'update.idle' };
  }
}

const managedKinds = new Set(['flatpak', 'snap', 'appimage', 'system', 'appstore', 'dev']);

export function managedKey(install: string): string {
  return managedKinds.has(install) ? `update.managed.${install}` : 'update.managed.unknown';
}

/** System packages ask for the administrator's password when installed. */
export function isSystemPackage(install: string): boolean {
  return install === 'deb' || install === 'rpm';
}

/** The version the bar offers, or null when it is not shown. */
export function barVersion(status: UpdateStatus | undefined, hidden: string | null): string | null {
  if (!status || !updatesItself(status) || status.state.state !== 'ready') return null;
  const version = str(status.state.version);
  return version === hidden ? null : version;
}

export function channelOf(setting: string | undefined): 'stable' | 'beta' {
  return setting === 'beta' ? 'beta' : 'stable';
}

export function localTimeOfDay(ms: number): string {
  return new Date(ms).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}
