// The small texts of the people list that are worth a test of their own.
import { isEmailAddress } from '../shared/emailAddress';

export const pageSize = 25;

const plural = (n: number, one: string, many: string) => `${n.toLocaleString('en-US')} ${n === 1 ? one : many}`;

export function totalsLine(contacts: number, audiences: number): string {
  return `${plural(contacts, 'contact', 'contacts')} across ${plural(audiences, 'audience', 'audiences')}`;
}

/** En-US short month and two-digit day, with the year when it is not this year; "" for an invalid date. */
export function formatAddedDate(text: string, now: Date = new Date()): string {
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
