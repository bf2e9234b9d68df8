// The Mailbox select's option groups: one per domain (lower case), in the
// locale's text order, each listing its addresses as the accounts list them.
import type { AccountView } from '../bridge/types';

export interface MailboxGroup {
  domain: string;
  accounts: AccountView[];
}

export function mailboxGroups(accounts: readonly AccountView[]): MailboxGroup[] {
  const groups = new Map<string, AccountView[]>();
  for (const a of accounts) {
    const domain = a.address.slice(a.address.lastIndexOf('@') + 1).toLowerCase();
    const list = groups.get(domain);
    if (list) list.push(a);
    else groups.set(domain, [a]);
  }
  return [...groups].map(([domain, list]) => ({ domain, accounts: list })).sort((x, y) => x.domain.localeCompare(y.domain));
}
