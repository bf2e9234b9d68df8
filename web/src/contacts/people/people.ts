// The small texts of the people list that are worth a test of their own.
import { isEmailAddress } from '../../shared/emailAddress';
import type { Contact } from '../../workspace';
import { countOf } from '../common';

export const pageSize = 25;

const plural = (n: number, one: string, many: string) => `${n.toLocaleString('en-US')} ${n === 1 ? one : many}`;

export function totalsLine(contacts: number, audiences: number): string {
  return `${plural(contacts, 'contact', 'contacts')} across ${plural(audiences, 'audience', 'audiences')}`;
}

/** En-US short month and two-digit day, with the year when it is not this year; "" for an invalid date. */
export function formatAddedDate(text: string | null, now: Date = new Date()): string {
  if (!text) return '';
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return '';
  const options: Intl.DateTimeFormatOptions = { month: 'short', day: '2-digit' };
  if (date.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return date.toLocaleDateString('en-US', options);
}

export const statusKinds: Record<string, string> = { subscribed: 'green', unsubscribed: 'gray', bounced: 'red' };
/** A status word as shown: the known ones as they are, another service's with its underscores as spaces. */
export const statusText = (status: string): string => status.replace(/_/g, ' ');

export interface NewContactErrors { name?: string; email?: string; role?: string }

/** The add-contact form's checks, all at once; the cleaned values when they pass. */
export function checkNewContact(name: string, email: string, role: string) {
  const errors: NewContactErrors = {};
  const n = name.trim();
  const e = email.trim();
  const r = role.replace(/\s+/g, ' ').trim();
  if (!n) errors.name = "Enter the contact's name";
  if (!e) errors.email = 'Enter an email address';
  else if (!isEmailAddress(e)) errors.email = "That doesn't look like a valid email address";
  if (r.length > 120) errors.role = 'Keep the role to 120 characters';
  return { errors, values: { name: n, email: e, role: r } };
}

export function addedFlash(name: string, audienceNames: string[]): string {
  if (audienceNames.length === 0) return `${name} was added to your contacts.`;
  if (audienceNames.length === 1) return `${name} was added to ${audienceNames[0]}.`;
  return `${name} was added to ${audienceNames.length.toLocaleString('en-US')} audiences.`;
}

export const deletedFlash = (n: number) => `${countOf(n, 'contact')} deleted.`;

export const emailDomain = (email: string) => {
  const at = email.indexOf('@');
  return at < 0 ? '' : email.slice(at + 1);
};

type LinkedContact = Pick<Contact, 'email' | 'companyLink'> & { company: { domain?: string | null } | null };

/** Why a contact is (or is not) linked to its company, as the drawer explains it. */
export function linkExplanation(contact: LinkedContact): string {
  const domain = emailDomain(contact.email);
  const companyDomain = contact.company?.domain ?? '';
  switch (contact.companyLink) {
    case 'domain':
      return companyDomain && companyDomain.toLowerCase() !== domain.toLowerCase()
        ? `Linked automatically by the email domain ${domain}, the same main domain as ${companyDomain}.`
        : `Linked automatically: the email domain matches ${companyDomain || domain}.`;
    case 'manual':
      return 'Linked by hand.';
    case 'removed':
      return 'Unlinked by hand. The email-domain match is ignored for this contact.';
    case 'personal':
      return `Not linked: ${domain} is a personal email domain, so it can’t be matched automatically.`;
    case 'nomatch':
    case '':
      return `Not linked: no company uses ${domain} yet.`;
    default:
      // A kind of link this page does not know yet: said as the service words it.
      return contact.company ? `Linked (${contact.companyLink}).` : `Not linked (${contact.companyLink}).`;
  }
}

/** The inline editor's commit: what to save, an error to show, or nothing to do. */
export function inlineCommit(text: string, value: string | null, label: string, max: number): { save: string | null } | { error: string } | null {
  const cleaned = text.replace(/\s+/g, ' ').trim();
  if (cleaned === (value ?? '')) return null;
  if (cleaned.length > max) return { error: `Keep the ${label} to ${max} characters` };
  return { save: cleaned === '' ? null : cleaned };
}
