// Pure rules of the address screens: row summaries, sign-out confirmations,
// the domain cards' colours, and the New inbox dialog's target.
import { translate } from '../catalog/catalog';
import type { AccountView } from '../bridge/types';
import { domainOf } from '../shared/domains';

export function accountSummary(a: AccountView): string {
  const parts: string[] = [];
  if (a.state === 'locked') parts.push(translate('mailboxes.locked'));
  const n = a.aliases?.length ?? 0;
  if (n === 1) parts.push(translate('settings.accountAliasOne'));
  else if (n > 1) parts.push(translate('settings.accountAliasMany', { count: n }));
  if (a.askPassword) parts.push(translate('settings.accountAsksPassword'));
  return parts.join(' · ');
}

/** The question before one address signs out, naming its unsent mail. */
export function signOutQuestion(address: string, unsent: string[]): string {
  if (unsent.length === 1) return translate('confirm.signOutUnsentOne', { subjects: unsent.join(', ') });
  if (unsent.length > 1) return translate('confirm.signOutUnsentMany', { count: unsent.length, subjects: unsent.join(', ') });
  return translate('confirm.signOut', { address });
}

export function signOutAllQuestion(addresses: number, unsent: number): string {
  if (unsent === 1) return translate('confirm.signOutAllUnsentOne');
  if (unsent > 1) return translate('confirm.signOutAllUnsentMany', { count: unsent });
  return translate('confirm.signOutEverything', { count: addresses });
}

const domainColors = ['#1795cf', '#7c5cff', '#e5484d', '#12a594', '#f76b15', '#d6409f', '#3e63dd', '#46a758'];

export function domainColor(domain: string): string {
  let h = 0;
  for (const ch of domain.toLowerCase()) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
  return domainColors[h % 8];
}

/** For each domain of an active account, the first such account, in account order. */
export function newInboxDomains(accounts: AccountView[]): { domain: string; account: AccountView }[] {
  const out: { domain: string; account: AccountView }[] = [];
  for (const a of accounts) {
    const domain = domainOf(a.address);
    if (a.state !== 'active' || !domain || out.some((o) => o.domain === domain)) continue;
    out.push({ domain, account: a });
  }
  return out;
}

/** Delete is allowed once the typed text, trimmed and without case, is the address. */
export function deleteConfirmed(typed: string, address: string): boolean {
  return typed.trim().toLowerCase() === address.toLowerCase();
}
