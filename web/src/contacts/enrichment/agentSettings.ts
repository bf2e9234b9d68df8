// The enrichment agent's settings as the settings page edits them: the
// document's shape, the page paths, the prompt templates and the key hints.

import type { AgentSettingsDocument, FieldMode } from '../../workspace';

export type { AgentSettings, AgentSettingsDocument, FieldMode, PromptTemplate, PromptTemplateDraft, ResearchKey } from '../../workspace';

export const agentFields: readonly { key: string; label: string; hint: string }[] = [
  { key: 'what', label: 'What they do', hint: 'One or two sentences' },
  { key: 'operate', label: 'How they operate', hint: 'Channels, production, shipping' },
  { key: 'businessModel', label: 'Business model', hint: 'B2C · own online store' },
  { key: 'category', label: 'Category', hint: 'Furniture & home goods' },
  { key: 'city', label: 'City', hint: 'Where they are based' },
  { key: 'country', label: 'Country', hint: 'Its English name' },
  { key: 'founded', label: 'Founded', hint: 'Four digits, only when stated' },
  { key: 'teamSize', label: 'Team size', hint: 'Only when stated' },
  { key: 'markets', label: 'Markets', hint: 'Where they sell' },
  { key: 'languages', label: 'Languages', hint: 'Of the site' },
  { key: 'contactEmail', label: 'Contact email', hint: 'The shared address, like info@ — never a person’s' },
  { key: 'contactPhone', label: 'Contact phone', hint: 'The main number, exactly as the site writes it' },
  { key: 'tech', label: 'Tech stack', hint: 'Detected from page source and DNS' },
  { key: 'projects', label: 'Projects', hint: 'Products, collections, launches' },
  { key: 'talkingPoints', label: 'Talking points', hint: 'Facts to open an email with' },
  { key: 'signals', label: 'Signals', hint: 'B2C, Hiring, Multilingual…' },
  { key: 'customFields', label: 'Custom fields', hint: 'Anything else worth keeping, like an owner or a source' },
  { key: 'people', label: 'People', hint: 'Named with their own email or phone — listed under People found, never added for you' },
  { key: 'logo', label: 'Logo', hint: 'From the homepage’s header image or site icon — never replaces one you set' },
  { key: 'social', label: 'Social media', hint: 'LinkedIn, Instagram, YouTube… linked from the pages read — never replaces one you added' },
  { key: 'categories', label: 'Categories', hint: 'Where they sit on the eight what-they-do axes — Skip leaves it to the profile’s own words; never replaces yours' },
];

export const fieldModes: readonly { mode: FieldMode; label: string }[] = [
  { mode: 'required', label: 'Required' },
  { mode: 'gather', label: 'Gather if found' },
  { mode: 'skip', label: 'Skip' },
];

export const modeOf = (fields: Record<string, FieldMode | undefined>, key: string): FieldMode => fields[key] ?? 'gather';

export function fieldCounts(fields: Record<string, FieldMode | undefined>): string {
  const n = { required: 0, gather: 0, skip: 0 };
  for (const f of agentFields) n[modeOf(fields, f.key)] += 1;
  return `${n.required} required · ${n.gather} if found · ${n.skip} skipped`;
}

export const sameSettings = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** Adds a path to the list, or says why not. */
export function addPath(list: readonly string[], typed: string, limit: number): { list: string[]; error: string | null } | null {
  let path = typed.trim().toLowerCase();
  if (!path) return null;
  if (!path.startsWith('/')) path = `/${path}`;
  path = path.replace(/\/+$/, '');
  if (!/^(\/[a-z0-9][a-z0-9._~%-]*)+$/.test(path) || path.length > 80)
    return { list: [...list], error: 'A path on the company’s own site, like /team or /en/careers' };
  if (list.includes(path)) return { list: [...list], error: `${path} is already on the list` };
  if (list.length >= limit) return { list: [...list], error: `At most ${limit} paths` };
  return { list: [...list, path], error: null };
}

export function moved<T>(list: readonly T[], index: number, by: -1 | 1): T[] {
  const next = [...list];
  const to = index + by;
  if (to < 0 || to >= next.length) return next;
  [next[index], next[to]] = [next[to], next[index]];
  return next;
}

/** A new template's id: "tpl-" and four random bytes in hexadecimal. */
export function newTemplateId(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  return `tpl-${[...random(new Uint8Array(4))].map((b) => b.toString(16).padStart(2, '0')).join('')}`;
}

/** The template as kept, or the reason it cannot be. */
import type { PromptTemplate, PromptTemplateDraft } from '../../workspace';

export function keptTemplate(draft: PromptTemplateDraft): PromptTemplate | string {
  const title = draft.title.trim();
  const prompt = draft.prompt.trim();
  if (!title) return 'Give the template a title.';
  if (!prompt) return 'Write the prompt.';
  if (!draft.fields.length) return 'Pick at least one field it gathers.';
  const order = agentFields.map((f) => f.key);
  const fields = [...draft.fields].sort((a, b) => order.indexOf(a) - order.indexOf(b));
  return { id: draft.id, title, description: draft.description.trim(), prompt, fields, builtin: false };
}

/** The templates after keeping one: appended when new, else in its place. */
export function withTemplate(list: readonly PromptTemplate[], t: PromptTemplate): PromptTemplate[] {
  return list.some((x) => x.id === t.id) ? list.map((x) => (x.id === t.id ? t : x)) : [...list, t];
}

/** "Mar 5 at 3:07 PM", with the year when it is not this one. */
export function changedWhen(iso: string | null | undefined, now = new Date()): string {
  const d = iso ? new Date(iso) : null;
  if (!d || Number.isNaN(d.getTime())) return 'an unknown time';
  const day = d.toLocaleDateString('en-US', { month: 'short', day: 'numeric', ...(d.getFullYear() !== now.getFullYear() ? { year: 'numeric' } : {}) });
  const time = d.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit', hour12: true });
  return `${day} at ${time}`;
}

export function stateLine(doc: Pick<AgentSettingsDocument, 'customised' | 'updatedAt' | 'updatedBy'>, now = new Date()): string {
  if (!doc.customised || !doc.updatedAt) return 'Using the defaults.';
  const who = doc.updatedBy?.name || doc.updatedBy?.email;
  return `Last changed ${changedWhen(doc.updatedAt, now)}${who ? ` by ${who}` : ''}.`;
}

/**
 * What the page shows of a saved key: at most the last four letters or digits
 * of the service's hint, however much the hint holds, so a key is never shown
 * in full once saved.
 */
export function keyHint(hint: string | null | undefined): string {
  const visible = (hint ?? '').replace(/[^A-Za-z0-9]/g, '');
  if (!visible) return '';
  return `…${visible.slice(-4)}`;
}



export const researchProviders: Readonly<Record<string, { what: string; where: string; href: string }>> = {
  hunter: { what: 'Finds and verifies the email address of the key contact (CEO, managing director…).', where: 'Hunter API keys', href: 'https://hunter.io/api-keys' },
  google_places: {
    what: 'The business as Google Maps knows it: address, phone, rating, Maps link.',
    where: 'Google Cloud › APIs & Services › Credentials, with “Places API (New)” enabled',
    href: 'https://console.cloud.google.com/apis/credentials',
  },
  companies_house: { what: 'UK companies: the official record and the current directors.', where: 'Companies House developer hub (free)', href: 'https://developer.company-information.service.gov.uk/' },
};
