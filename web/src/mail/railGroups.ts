// How the Mail rail groups the addresses: by the Ornevo account they were
// signed in through, then by domain.
import type { AccountView } from '../bridge/types';
import { readJson, storageKeys, writeJson } from '../shared/storage';
import { domainOf, domainGroups, type DomainGroup } from '../shared/domains';

export { domainOf, domainGroups, type DomainGroup };

export const ownGroup = '~own';

export interface AccountGroup {
  key: string;
  account: string | null;
  addresses: AccountView[];
}

/** Groups by `viaAccount` without case, in order of first address; the own-password group last. */
export function accountGroups(accounts: AccountView[]): AccountGroup[] {
  const groups = new Map<string, AccountGroup>();
  for (const a of accounts) {
    const key = a.viaAccount ? a.viaAccount.toLowerCase() : ownGroup;
    let group = groups.get(key);
    if (!group) {
      group = { key, account: a.viaAccount ?? null, addresses: [] };
      groups.set(key, group);
    }
    group.addresses.push(a);
  }
  const all = [...groups.values()];
  return [...all.filter((g) => g.key !== ownGroup), ...all.filter((g) => g.key === ownGroup)];
}

export function activeUnread(accounts: AccountView[]): number {
  return accounts.filter((a) => a.state === 'active').reduce((sum, a) => sum + (a.unread || 0), 0);
}

/** Whether account groups are drawn at all: more than one group, or one group with an account. */
export function showsAccountGroups(groups: AccountGroup[]): boolean {
  return groups.length > 1 || (groups.length === 1 && groups[0].key !== ownGroup);
}

export function readTextList(key: string): string[] {
  const value = readJson(key);
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

export function readSections(): { mailboxes: boolean; sandboxes: boolean } {
  const value = readJson(storageKeys.railSections);
  const v = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return {
    mailboxes: typeof v.mailboxes === 'boolean' ? v.mailboxes : true,
    sandboxes: typeof v.sandboxes === 'boolean' ? v.sandboxes : false,
  };
}

export function toggleIn(list: string[], item: string): string[] {
  return list.includes(item) ? list.filter((x) => x !== item) : [...list, item];
}

export { writeJson };
