// The company page's cards: the people its pages named, its social profiles
// and the offers ranked for it.
import type { FoundAdded, FoundPerson, SocialLink as RecordSocialLink } from '../../workspace';

export type { FoundPerson };
export type AddOutcome = FoundAdded['added'][number];

export const shownPeople = (people: readonly FoundPerson[]) => people.filter((p) => p.status !== 'dismissed');

/** "Add all" only pays off for two or more new people with an address. */
export const offersAddAll = (people: readonly FoundPerson[]) => shownPeople(people).filter((p) => p.status === 'new' && !!p.email?.trim()).length > 1;

export function foundOrigin(p: FoundPerson): string | null {
  if (p.sourceUrl) return `from ${p.sourceUrl}`;
  const by: Record<string, string> = { chat: 'Company AI', 'custom-field': 'an old custom field', research: 'company research' };
  return p.source && by[p.source] ? `from ${by[p.source]}` : null;
}

/** The note of a row, and whether it carries the check mark. */
export function foundNote(p: FoundPerson, companyId: string, outcome?: AddOutcome): { text: string; check: boolean } | null {
  const elsewhere = p.contact && p.contact.companyLink === 'manual' && p.contact.companyId && p.contact.companyId !== companyId ? p.contact.companyName ?? 'another company' : null;
  if (p.status === 'added') {
    if (elsewhere) return { text: `Already a contact, linked by hand to ${elsewhere} — not moved`, check: false };
    if (outcome?.outcome === 'created') return { text: 'Added to contacts', check: true };
    if (outcome?.outcome === 'completed') return { text: `Added — ${outcome.filled.length ? `filled in the ${outcome.filled.join(', ')}` : 'linked here'}`, check: true };
    return { text: 'In contacts', check: true };
  }
  if (elsewhere) return { text: `A contact linked by hand to ${elsewhere} — Add won’t move it`, check: false };
  if (p.contact) return { text: 'Already a contact — Add links it here and fills what it lacks', check: false };
  return null;
}

export function foundFooter(people: readonly FoundPerson[], skippedNoEmail: number | null): string {
  const dismissed = people.filter((p) => p.status === 'dismissed').length;
  const parts: string[] = [];
  if (dismissed) parts.push(`${dismissed} dismissed — later enrichments leave them out`);
  if (skippedNoEmail) parts.push(`${skippedNoEmail} without an email address were not added`);
  return parts.join(' · ');
}

export type SocialLink = Pick<RecordSocialLink, 'network' | 'url'> & Partial<Omit<RecordSocialLink, 'network' | 'url'>>;

export const bareAddress = (url: string) => url.replace(/^[a-z]+:\/\//i, '').replace(/^www\./i, '');

export function socialProvenance(s: SocialLink): string {
  if (s.source === 'custom-field') return '· moved from a custom field';
  if (s.source === 'person' || (s.setBy === 'person' && !s.foundOn)) return '· added by you';
  if (s.foundOn) return `· found on ${s.foundOn}`;
  return '· found by enrichment';
}

/** The "main" tag goes only to the primary profile of a network that has more than one. */
export const isMainTag = (s: SocialLink, all: readonly SocialLink[]) => !!s.primary && all.filter((x) => x.network === s.network).length > 1;

export const offerWhy = (hits: readonly string[] | undefined) => (hits && hits.length ? `Matches ${hits.join(', ')}` : 'No matching signals on this profile');

/** A 400 answer's field errors for the offer form: its own fields, the rest joined as the general error. */
export function offerErrors(messages: readonly string[]): { name?: string; pitch?: string; triggers?: string; general?: string } {
  const out: { name?: string; pitch?: string; triggers?: string; general?: string } = {};
  const rest: string[] = [];
  for (const m of messages) {
    const field = (['name', 'pitch', 'triggers'] as const).find((f) => m.startsWith(`${f} `) || m.startsWith(`${f}.`) || m.startsWith(`${f}:`) || (f === 'triggers' && /^each trigger /.test(m)));
    if (field && !out[field]) out[field] = m;
    else if (!field) rest.push(m);
  }
  if (rest.length) out.general = rest.join(' ');
  return out;
}
