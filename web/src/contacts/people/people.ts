// The small texts of the people list that are worth a test of their own.
import { isEmailAddress } from '../../shared/emailAddress';
import type { Contact } from '../../workspace';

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

export const avatarColors = ['#1795cf', '#6d4ff0', '#12924a', '#c2690a', '#d4342a', '#0891b2'] as const;
export const audiencePalette = avatarColors;

export const avatarColor = (index: number) => avatarColors[((index % 6) + 6) % 6];
export const paletteColorFor = (existing: number) => audiencePalette[existing % audiencePalette.length];

/** First letters of the words of the name; the first two characters when there are none. */
export function initials(name: string): string {
  const trimmed = name.trim();
  let text = trimmed.split(/\s+/).filter(Boolean).map((w) => [...w][0]).join('');
  if (!text) text = [...name].slice(0, 2).join('');
  return [...text].slice(0, 2).join('').toUpperCase();
}

export function audienceNameError(name: string): string | null {
  const n = name.trim();
  if (!n) return 'Give the audience a name';
  if (n.length > 100) return 'Keep the name to 100 characters';
  if (n.includes('|')) return 'A name cannot contain "|"';
  return null;
}

export const countOf = (n: number, one: string, many = `${one}s`) => plural(n, one, many);

/** What the audience picker reports once every target has the contacts (or lost them). */
export function pickerResultText(mode: 'add' | 'remove', selected: number, targets: string[], changed: number): string {
  const who = countOf(selected, 'contact');
  const target = targets.length === 1 ? targets[0] : countOf(targets.length, 'audience');
  if (mode === 'add') return changed === 0 ? `${who} already in ${target}.` : `Added ${who} to ${target}.`;
  return changed === 0 ? `None of the ${who} were in ${target}.` : `Removed ${who} from ${target}.`;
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
    default:
      return `Not linked: no company uses ${domain} yet.`;
  }
}

/** The inline editor's commit: what to save, an error to show, or nothing to do. */
export function inlineCommit(text: string, value: string | null, label: string, max: number): { save: string | null } | { error: string } | null {
  const cleaned = text.replace(/\s+/g, ' ').trim();
  if (cleaned === (value ?? '')) return null;
  if (cleaned.length > max) return { error: `Keep the ${label} to ${max} characters` };
  return { save: cleaned === '' ? null : cleaned };
}
