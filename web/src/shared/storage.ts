// Guarded local and session storage: an unreadable or malformed value counts as
// absent, and a failed write is ignored (storage may be off or full).
type Area = 'local' | 'session';

function area(which: Area): Storage | null {
  try {
    return which === 'local' ? globalThis.localStorage ?? null : globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function readText(key: string, which: Area = 'local'): string | null {
  try {
    return area(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string, which: Area = 'local'): void {
  try {
    area(which)?.setItem(key, value);
  } catch {
    // ignored: the interface works without remembering
  }
}

export function removeKey(key: string, which: Area = 'local'): void {
  try {
    area(which)?.removeItem(key);
  } catch {
    // ignored
  }
}

export function readJson(key: string, which: Area = 'local'): unknown {
  const text = readText(key, which);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function writeJson(key: string, value: unknown, which: Area = 'local'): void {
  writeText(key, JSON.stringify(value), which);
}

/** Every storage key of the interface, in one place. */
export const storageKeys = {
  platform: 'ov-platform',
  update: 'ov-update',
  paneWidths: 'ornevo-mail:pane-widths',
  expandedDomains: 'ornevo-mail:expanded-domains',
  collapsedAccounts: 'ornevo-mail:collapsed-accounts',
  railSections: 'ornevo-mail:rail-sections',
  calendar: 'ornevo-mail:calendar',
  aiBridgeUrl: 'ornevo-ai-bridge-url',
  aiBridgePaired: 'ornevo-ai-bridge-paired',
  aiBridgeEnabled: 'ornevo-ai-bridge-enabled',
  companyAiLanguagePrefix: 'ornevo-company-ai-language:',
  companyOfferPrefix: 'ornevo.companies.offer.',
} as const;
