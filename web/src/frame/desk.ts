// The platform flag that chooses each screen's window chrome.
import { shellPlatform } from '../bridge/shell';
import { readText, storageKeys } from '../shared/storage';

export type Desk = 'mac' | 'win' | 'linux';

/** `ov-platform` (a development override) wins; else the shell's system name ("macos" when unknown). */
export function detectDesk(): Desk {
  const override = readText(storageKeys.platform);
  if (override === 'mac' || override === 'win' || override === 'linux') return override;
  const os = shellPlatform() ?? 'macos';
  if (os === 'windows') return 'win';
  if (os === 'linux') return 'linux';
  return 'mac';
}
