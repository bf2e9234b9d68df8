// Writing to one person of a company: who sends, what the opening line still
// needs, and everything that would stop or spoil the send.
import { companyMissingFields, knownMergeFields, type CompanyFacts, type MergeValues } from '../../workspace/mergeFields';
import type { Company, RankedOffer, WorkspaceMailbox } from '../../workspace';
import { andJoined } from './profileFields';

export interface CompanyPerson { id: string; name?: string | null; email?: string | null; status?: string | null; role?: string | null }
export type { RankedOffer };

/** The company's members that merge fields and opening lines are made from. */
export function factsOf(c: Company): CompanyFacts {
  return {
    name: c.name, city: c.city, country: c.country, category: c.category, what: c.what, markets: c.markets,
    techGroups: c.tech, projects: c.projects, talkingPoints: c.talkingPoints, founded: c.founded,
  };
}

export const firstName = (name: string | null | undefined): string => (name ?? '').trim().split(/\s+/)[0] ?? '';

/** The addresses that may send. */
export const sendingAddresses = (mailboxes: readonly WorkspaceMailbox[]): string[] => mailboxes.filter((m) => !m.archived && m.canSend).map((m) => m.address);

export function chosenSender(addresses: readonly string[], chosen: string | null, userEmail: string | null | undefined): string | null {
  if (chosen && addresses.includes(chosen)) return chosen;
  const mine = addresses.find((a) => userEmail && a.toLowerCase() === userEmail.toLowerCase());
  return mine ?? addresses[0] ?? null;
}

export function offerHint(offer: RankedOffer | null, anyOffers: boolean): string {
  if (!anyOffers || !offer) return 'No offers yet. Add one under What to pitch.';
  return offer.hits && offer.hits.length ? `Matches ${offer.hits.join(', ')} on this profile.` : 'No matching signals on this profile.';
}

export type LineNeed = 'what' | 'talkingPointOrProject' | 'firstName';
const needNames: Record<LineNeed, string> = { what: 'what they do', talkingPointOrProject: 'a talking point or a project', firstName: 'the contact’s first name' };

/** What a good AI opening line still needs of the profile and the person. */
export function lineNeeds(company: { what: string | null; talkingPoints: readonly string[]; projects: readonly { name: string }[] }, person: CompanyPerson | null): LineNeed[] {
  const out: LineNeed[] = [];
  if (!company.what?.trim()) out.push('what');
  const points = company.talkingPoints.some((p) => p.trim());
  const projects = company.projects.some((p) => p.name.trim());
  if (!points && !projects) out.push('talkingPointOrProject');
  if (!firstName(person?.name)) out.push('firstName');
  return out;
}

export const lineChecklist = (needs: readonly LineNeed[]) => `To write a good opening line, add: ${andJoined(needs.map((n) => needNames[n]))}.`;

/** The lines to avoid when asking again: the last five earlier ones and the one shown, each once. */
export function avoidLines(earlier: readonly string[], current: string | null): string[] {
  return [...new Set([...earlier.slice(-5), ...(current ? [current] : [])])];
}

export interface Warn { key: string; badge: string; tone: 'red' | 'gray' | 'amber'; text: string }

export interface WarnInput {
  companyName: string;
  person: CompanyPerson | null;
  subject: string;
  body: string;
  values: MergeValues;
  status?: string | null;
  postalAddressKnown: boolean;
  postalAddress: string | null | undefined;
  addressesLoaded: boolean;
  senders: number;
}

/** The fields of subject and body that would go out without a value; the first name counts only with a person. */
export function missingInMessage(i: Pick<WarnInput, 'person' | 'subject' | 'body' | 'values'>): string[] {
  return companyMissingFields([i.subject, i.body], i.values).filter((f) => f !== 'contact.first_name' || i.person !== null);
}

export function warnings(i: WarnInput): Warn[] {
  const out: Warn[] = [];
  const p = i.person;
  if (p?.status === 'bounced') out.push({ key: 'bounced', badge: 'bounced', tone: 'red', text: `${p.email} bounced earlier and is on the suppression list, so Ornevo will skip it.` });
  if (p?.status === 'unsubscribed') out.push({ key: 'unsubscribed', badge: 'unsubscribed', tone: 'gray', text: `${firstName(p.name) || p.name || p.email} unsubscribed. Ornevo won’t email this address.` });
  if (!p) out.push({ key: 'no-contact', badge: 'no contact', tone: 'amber', text: `Nobody at ${i.companyName} is linked yet. Link a contact from People to send.` });
  for (const f of missingInMessage(i)) {
    const text = knownMergeFields.includes(f)
      ? `No value for {{${f}}} on this profile. Fill it in, remove the field, or give it a fallback like {{${f}|…}}.`
      : `{{${f}}} is not a field. Remove it, or pick one from Insert a field.`;
    out.push({ key: `missing:${f}`, badge: 'missing', tone: 'amber', text });
  }
  if (i.status === 'needs_review') out.push({ key: 'needs-review', badge: 'needs review', tone: 'amber', text: `${i.companyName}’s profile was enriched but nobody has reviewed it yet.` });
  if (i.postalAddressKnown && !i.postalAddress?.trim()) out.push({ key: 'no-postal', badge: 'no postal address', tone: 'amber', text: 'Marketing email must carry your company’s postal address. Add it under Settings › Workspace.' });
  if (i.addressesLoaded && i.senders === 0) out.push({ key: 'no-sender', badge: 'no sender', tone: 'amber', text: 'None of your addresses can send yet. Add one under Inbox and verify its domain.' });
  return out;
}

/** Why the send button is disabled, or null. */
export function sendBlocked(i: WarnInput & { permission: string | null; sender: string | null }): string | null {
  if (i.permission) return i.permission;
  const p = i.person;
  if (!p) return `Link a contact to ${i.companyName} first.`;
  if (p.status === 'bounced') return 'This address bounced and is suppressed.';
  if (p.status === 'unsubscribed') return 'This contact unsubscribed.';
  if (missingInMessage(i).length) return 'Fill in or remove the missing fields first.';
  if (i.addressesLoaded && i.senders === 0) return 'Add an address that can send under Inbox first.';
  if (i.postalAddressKnown && !i.postalAddress?.trim()) return 'Add your postal address under Settings › Workspace first.';
  if (!i.sender) return 'Loading your addresses…';
  return null;
}

/** The sample person of a company: the first subscribed one at its domain, else the first subscribed, else the first. */
export function samplePerson<T extends CompanyPerson>(people: readonly T[], domain: string | null | undefined): T | null {
  const subscribed = people.filter((p) => (p.status ?? 'subscribed') === 'subscribed');
  const atDomain = domain ? subscribed.find((p) => (p.email ?? '').toLowerCase().endsWith(`@${domain.toLowerCase()}`)) : undefined;
  return atDomain ?? subscribed[0] ?? people[0] ?? null;
}
