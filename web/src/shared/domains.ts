// Addresses grouped by domain: the mail rail and the Settings address list both show them so.
import type { AccountView } from '../bridge/types';

export interface DomainGroup {
  domain: string;
  addresses: AccountView[];
}

export function domainOf(address: string): string {
  const at = address.lastIndexOf('@');
  return at < 0 ? '' : address.slice(at + 1).toLowerCase();
}

export function domainGroups(accounts: AccountView[]): DomainGroup[] {
  const groups = new Map<string, AccountView[]>();
  for (const a of accounts) {
    const d = domainOf(a.address);
    groups.set(d, [...(groups.get(d) ?? []), a]);
  }
  return [...groups.entries()].sort(([a], [b]) => a.localeCompare(b)).map(([domain, addresses]) => ({ domain, addresses }));
}
