import { describe, expect, it } from 'vitest';
import type { UpdateStatus } from '../bridge/engineApi';
import { barVersion, channelOf, managedKey, updateLine } from './updateStatus';

const status = (state: UpdateStatus['state'], mode = 'inApp', install = 'deb'): UpdateStatus => ({
  support: { mode, install },
  currentVersion: '0.1.30',
  state,
});

describe('updateLine', () => {
  const time = (ms: number) => `t${ms}`;
  it.each([
    [{ state: 'idle' }, { key: 'update.idle' }],
    [{ state: 'checking' }, { key: 'update.checking' }],
    [{ state: 'upToDate', checkedAt: 5 }, { key: 'update.upToDate', vars: { time: 't5' } }],
    [{ state: 'downloading', version: '0.2.0', received: 512, total: 1024 }, { key: 'update.downloadingPct', vars: { version: '0.2.0', pct: 50 } }],
    // more received than announced: never above 100 %
    [{ state: 'downloading', version: '0.2.0', received: 2000, total: 1024 }, { key: 'update.downloadingPct', vars: { version: '0.2.0', pct: 100 } }],
    [{ state: 'downloading', version: '0.2.0', received: 2000, total: null }, { key: 'update.downloading', vars: { version: '0.2.0' } }],
    [{ state: 'downloading', version: '0.2.0', received: 2000, total: 0 }, { key: 'update.downloading', vars: { version: '0.2.0' } }],
    [{ state: 'downloading', version: '0.2.0', received: 2000 }, { key: 'update.downloading', vars: { version: '0.2.0' } }],
    [{ state: 'ready', version: '0.2.0', notes: null }, { key: 'update.ready', vars: { version: '0.2.0' } }],
    [{ state: 'refused', version: '0.2.0' }, { key: 'update.refused', vars: { version: '0.2.0' } }],
    [{ state: 'failed', message: 'x' }, { key: 'update.failed' }],
  ])('%j', (state, line) => {
    expect(updateLine(state, time)).toEqual(line);
  });
});

describe('the bar and the managed texts', () => {
  it('shows the bar only for a ready update of a copy that updates itself, until hidden for that version', () => {
    const ready = status({ state: 'ready', version: '1.2.0' });
    expect(barVersion(undefined, null)).toBeNull();
    expect(barVersion(ready, null)).toBe('1.2.0');
    expect(barVersion(ready, '1.2.0')).toBeNull();
    expect(barVersion(status({ state: 'ready', version: '1.2.1' }), '1.2.0')).toBe('1.2.1');
    expect(barVersion(status({ state: 'ready', version: '1.2.0' }, 'off', 'dev'), null)).toBeNull();
    expect(barVersion(status({ state: 'downloading', version: '1.2.0' }), null)).toBeNull();
  });

  it('names the installation kinds it knows and falls back for the rest', () => {
    expect(managedKey('appimage')).toBe('update.managed.appimage');
    expect(managedKey('dev')).toBe('update.managed.dev');
    expect(managedKey('unknown')).toBe('update.managed.unknown');
    expect(managedKey('deb')).toBe('update.managed.unknown');
  });

  it('counts only "beta" as the beta channel', () => {
    expect(channelOf('beta')).toBe('beta');
    expect(channelOf('Beta')).toBe('stable');
    expect(channelOf(undefined)).toBe('stable');
  });
});
