// What the company pages know of a company record: its statuses and their badges, the eight
// what-they-do categories and their ranking, the list's filters and columns, and the sentences the
// company page writes about its last enrichment.
import type { Company, CompanyLogo, CompanyPerson, EnrichResult, SocialLink } from '../../workspace';

export type ProfileStatus = 'enriched' | 'needs_review' | 'not_enriched';
export type StatusFilter = 'all' | ProfileStatus;

export interface CategoryAxis { id: string; label: string; short: string }

export const categoryAxes: readonly CategoryAxis[] = [
  { id: 'software', label: 'Software & SaaS', short: 'Software' },
  { id: 'ecommerce', label: 'E-commerce & Retail', short: 'Retail' },
  { id: 'services', label: 'Agency & Services', short: 'Services' },
  { id: 'manufacturing', label: 'Manufacturing & Hardware', short: 'Industry' },
  { id: 'finance', label: 'Finance & Insurance', short: 'Finance' },
  { id: 'health', label: 'Health & Care', short: 'Health' },
  { id: 'education', label: 'Education & Public sector', short: 'Education' },
  { id: 'media', label: 'Media & Marketing', short: 'Media' },
];

export const categoryLabel = (id: string): string => categoryAxes.find((a) => a.id === id)?.label ?? id;
export const isCategory = (id: string | null | undefined): id is string => !!id && categoryAxes.some((a) => a.id === id);

/** The axes with a non-zero score, highest first; equal scores keep the axes' order. */
export function rankScores(scores: Record<string, number> | null | undefined): { id: string; score: number }[] {
  if (!scores) return [];
  return categoryAxes
    .map((a, i) => ({ id: a.id, score: Number(scores[a.id] ?? 0), i }))
    .filter((e) => e.score !== 0 && Number.isFinite(e.score))
    .sort((a, b) => b.score - a.score || a.i - b.i)
    .map(({ id, score }) => ({ id, score }));
}

export const statusFilterValues: readonly StatusFilter[] = ['all', 'enriched', 'needs_review', 'not_enriched'];

export type { CompanyLogo, CompanyPerson, EnrichResult, SocialLink };
export type TechGroup = Company['tech'][number];
export type Categories = { top: string | null; scores: Record<string, number>; source: string | null };
export type LogEntry = Company['enrichLog'][number];

/** The members of a company record the pages read, each checked for its kind. */
export interface CompanyView {
  id: string;
  name: string;
  domain: string;
  mono: string;
  color: string;
  logo: CompanyLogo | null;
  status: ProfileStatus;
  /** The service's word for the status, shown as it came when it is none of the three known. */
  statusWord: string;
  running: boolean;
  enrichState: string;
  enrichStep: number;
  enrichLog: LogEntry[];
  enrichResult: EnrichResult | null;
  enrichError: string;
  enrichProvider: string;
  enrichedAt: string;
  reviewedAt: string;
  texts: Record<string, string>;
  tech: TechGroup[];
  techSource: string;
  projects: { name: string; desc: string; year: string }[];
  talkingPoints: string[];
  signals: string[];
  customFields: { key: string; value: string }[];
  socialLinks: SocialLink[];
  categories: Categories;
  peopleCount: number;
  people: CompanyPerson[];
  peopleFound: Company['peopleFound'];
  autoLinkDomains: string[];
}

export const textFields = ['name', 'category', 'city', 'country', 'what', 'operate', 'businessModel', 'founded', 'teamSize', 'markets', 'languages', 'contactEmail', 'contactPhone'] as const;

const known = (status: string): ProfileStatus => (status === 'enriched' || status === 'needs_review' ? status : 'not_enriched');

export function viewOf(c: Company): CompanyView {
  const texts: Record<string, string> = {};
  for (const k of textFields) texts[k] = c[k] ?? '';
  return {
    id: c.id,
    name: c.name,
    domain: c.domain,
    mono: c.mono || '?',
    color: c.color || '#64748b',
    logo: c.logo?.url ? c.logo : null,
    status: known(c.status),
    statusWord: c.status,
    running: c.enrichState === 'running',
    enrichState: c.enrichState,
    enrichStep: c.enrichStep,
    enrichLog: c.enrichLog,
    enrichResult: c.enrichResult,
    enrichError: c.enrichError ?? '',
    enrichProvider: c.enrichProvider ?? '',
    enrichedAt: c.enrichedAt ?? '',
    reviewedAt: c.reviewedAt ?? '',
    texts,
    tech: c.tech,
    techSource: c.techSource ?? '',
    projects: c.projects.map((p) => ({ name: p.name, desc: p.desc, year: p.year ?? '' })),
    talkingPoints: c.talkingPoints.filter(Boolean),
    signals: c.signals.filter(Boolean),
    customFields: c.customFields,
    socialLinks: c.socialLinks,
    categories: { top: c.categories?.top ?? null, scores: c.categories?.scores ?? {}, source: c.categories?.source ?? null },
    peopleCount: c.peopleCount,
    people: c.people,
    peopleFound: c.peopleFound,
    autoLinkDomains: c.autoLinkDomains.filter(Boolean),
  };
}

/** The badge of a profile: enriching while a run goes on, else its status. */
export function statusBadge(status: string | null | undefined, running: boolean): { label: string; kind: string } {
  if (running) return { label: 'enriching', kind: 'blue' };
  if (status === 'enriched') return { label: 'enriched', kind: 'green' };
  if (status === 'needs_review') return { label: 'needs review', kind: 'amber' };
  if (!status || status === 'not_enriched') return { label: 'not enriched', kind: 'gray' };
  return { label: status.replace(/_/g, ' '), kind: 'gray' };
}

export const isThin = (v: CompanyView): boolean => v.status === 'needs_review' && !v.texts.what.trim() && v.tech.length === 0;

/** The members the list reads of each loaded item, worked out once per answer. */
export interface CompanyRowData {
  id: string;
  name: string;
  domain: string;
  mono: string;
  color: string;
  logoUrl: string | null;
  status: ProfileStatus;
  statusWord: string;
  running: boolean;
  top: string | null;
  categoryText: string;
  basedIn: string;
  tech: string[];
  networks: string[];
  peopleCount: number;
}

export function rowOf(c: Company): CompanyRowData {
  const v = viewOf(c);
  const networks: string[] = [];
  for (const s of v.socialLinks) {
    const n = s.network || 'link';
    if (!networks.includes(n)) networks.push(n);
  }
  return {
    id: v.id, name: v.name, domain: v.domain, mono: v.mono, color: v.color, logoUrl: v.logo?.url ?? null,
    status: v.status, statusWord: v.statusWord, running: v.running, top: v.categories.top, categoryText: v.texts.category,
    basedIn: basedIn(v.texts.city, v.texts.country), tech: v.tech.flatMap((g) => g.items), networks, peopleCount: v.peopleCount,
  };
}

export const basedIn = (city: string, country: string): string => [city.trim(), country.trim()].filter(Boolean).join(', ');

/** The rows a status and category filter leave, and the chip counts over the category's rows. */
export function filterRows(rows: readonly CompanyRowData[], status: StatusFilter, category: string | null) {
  const counts = { all: 0, enriched: 0, needs_review: 0, not_enriched: 0 };
  const shown: CompanyRowData[] = [];
  for (const r of rows) {
    if (category && r.top !== category) continue;
    counts.all += 1;
    counts[r.status] += 1;
    if (status === 'all' || status === r.status) shown.push(r);
  }
  return { shown, counts };
}

export interface ListColumns { social: boolean; category: boolean; basedIn: boolean; tech: boolean }
export const listColumns = (width: number): ListColumns => ({ social: width >= 640, category: width >= 640, basedIn: width >= 780, tech: width >= 960 });

export function techText(items: readonly string[]): { text: string; title: string } {
  if (items.length === 0) return { text: '—', title: '' };
  const rest = items.length - 2;
  return { text: items.slice(0, 2).join(' · ') + (rest > 0 ? ` +${rest}` : ''), title: items.join(', ') };
}

export const plural = (n: number, one: string, many: string): string => `${n.toLocaleString('en-US')} ${n === 1 ? one : many}`;

/** en-US short month and day, as "Mar 5". */
export function shortDate(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}
export const whenText = (iso: string, now: number): string => {
  const t = Date.parse(iso);
  return Number.isFinite(t) && Math.abs(now - t) < 60_000 ? 'just now' : shortDate(iso);
};

export const fieldNames: Record<string, string> = {
  name: 'name', domain: 'domain', what: 'what they do', operate: 'how they operate', businessModel: 'business model', category: 'category', city: 'city',
  country: 'country', founded: 'founded', teamSize: 'team size', markets: 'markets', languages: 'languages', contactEmail: 'contact email',
  contactPhone: 'contact phone', tech: 'tech stack', projects: 'projects', talkingPoints: 'talking points', signals: 'signals', customFields: 'custom fields',
  people: 'people', logo: 'logo', social: 'social media', categories: 'categories',
};
export const fieldName = (key: string): string => fieldNames[key] ?? key;

/** The line under the company's name. */
export function subLine(v: CompanyView, now: number): string {
  if (v.running) return `Reading ${v.domain}…`;
  if (v.status === 'not_enriched') return 'Not enriched yet. Read the website to fill in this profile.';
  if (v.status === 'needs_review') return `Needs review · enriched from ${v.domain}${v.enrichedAt ? ` · ${shortDate(v.enrichedAt)}` : ''}`;
  if (v.enrichedAt) return `Enriched from ${v.domain} · ${v.reviewedAt ? `reviewed ${whenText(v.reviewedAt, now)}` : shortDate(v.enrichedAt)}`;
  return `Filled in by hand${v.reviewedAt ? ` · ${whenText(v.reviewedAt, now)}` : ''}`;
}

export const aiName = (provider: string | null | undefined, fallback = 'The AI'): string =>
  provider === 'claude' ? 'Claude' : provider === 'codex' ? 'Codex' : fallback;

const logoLines: Record<string, string> = {
  found: 'logo found', replaced: 'logo updated', kept: 'kept your logo', none: 'no logo found on the site', failed: 'logo couldn’t be downloaded',
};

/** The summary of the last run, or null when the page shows none. */
export function runSummary(v: CompanyView): { mode: string; text: string; missing: string | null } | null {
  const r = v.enrichResult;
  if (v.running || v.status !== 'needs_review' || !r) return null;
  const mode = r.mode ?? '';
  const filled = plural(r.filled?.length ?? 0, 'field filled', 'fields filled');
  const pages = plural(r.pages?.length ?? 0, 'page read', 'pages read');
  const logo = logoLines[r.logo?.outcome ?? ''] ?? '';
  const found = r.people?.found ?? 0;
  const social = r.social?.found ?? 0;
  const others = (found > 0 ? ` · ${plural(found, 'person found', 'people found')}` : '') + (social > 0 ? ` · ${plural(social, 'social profile found', 'social profiles found')}` : '');
  let text;
  if (mode === 'agent' || mode === 'bridge') {
    const kept = r.kept?.length ? ` · kept ${r.kept.length} you typed` : '';
    text = `Enriched by ${aiName(v.enrichProvider)}${mode === 'bridge' ? ' on your computer' : ''} · ${filled}${kept}${logo ? ` · ${logo}` : ''}${others} · ${pages}`;
  } else {
    text = `${r.note || 'Read without AI'} · ${filled}${logo ? ` · ${logo}` : ''}${others}`;
  }
  const missing = r.missing?.length ? `incomplete — couldn’t find ${r.missing.map(fieldName).join(', ')}` : null;
  return { mode, text, missing };
}

/** Whether the last run changed enough that "See what changed" has something to show. */
export function runChangedSomething(v: CompanyView): boolean {
  const r = v.enrichResult;
  if (!r) return false;
  const outcome = r.logo?.outcome;
  return ((r.mode === 'agent' || r.mode === 'bridge') && (r.filled?.length ?? 0) > 0) || outcome === 'found' || outcome === 'replaced'
    || (r.social?.added ?? 0) > 0 || (r.social?.moved ?? 0) > 0;
}

export const requiredOrder = ['what', 'operate', 'businessModel', 'category', 'city', 'country', 'founded', 'teamSize', 'markets', 'languages', 'contactEmail',
  'contactPhone', 'tech', 'projects', 'talkingPoints', 'signals', 'customFields', 'people', 'logo', 'social', 'categories'];

/** Whether a profile has a field, as the required and incomplete notes count it. */
export function hasField(c: Company, v: CompanyView, key: string): boolean {
  if (key === 'people') return v.peopleCount > 0 || v.people.length > 0 || v.peopleFound.some((p) => p.status !== 'dismissed');
  if (key === 'social') return v.socialLinks.length > 0;
  if (key === 'categories') return !!v.categories.top;
  const value = c[key];
  if (typeof value === 'string') return value.trim() !== '';
  if (Array.isArray(value)) return value.length > 0;
  return value !== null && value !== undefined;
}

/** The required fields the profile lacks, in their fixed order. */
export function requiredEmpty(c: Company, v: CompanyView, fields: Record<string, unknown> | null | undefined): string[] {
  if (!fields) return [];
  return requiredOrder.filter((k) => fields[k] === 'required' && !hasField(c, v, k));
}

/** The sample person of the merge-fields card. */
export function samplePerson(people: readonly CompanyPerson[], domain: string): CompanyPerson | null {
  const subscribed = people.filter((p) => p.status === 'subscribed');
  const at = `@${domain}`.toLowerCase();
  return subscribed.find((p) => p.email.toLowerCase().endsWith(at)) ?? subscribed[0] ?? people[0] ?? null;
}

/** A published figure: billions with two decimals, millions with one, else grouped. */
export function amountText(amount: number, currency?: string | null): string {
  const abs = Math.abs(amount);
  const text = abs >= 1e9 ? `${(amount / 1e9).toFixed(2)} bn` : abs >= 1e6 ? `${(amount / 1e6).toFixed(1)} m` : amount.toLocaleString('en-US');
  return currency ? `${text} ${currency}` : text;
}

/** The countries the add-company drawer and the research sources offer, in their fixed order. */
export const countries: readonly [string, string][] = [
  ['XK', 'Kosovo'], ['AL', 'Albania'], ['MK', 'North Macedonia'], ['RS', 'Serbia'], ['ME', 'Montenegro'], ['DE', 'Germany'], ['AT', 'Austria'],
  ['CH', 'Switzerland'], ['GB', 'United Kingdom'], ['US', 'United States'], ['FR', 'France'], ['IT', 'Italy'], ['NL', 'Netherlands'], ['BE', 'Belgium'],
  ['SE', 'Sweden'], ['NO', 'Norway'], ['DK', 'Denmark'], ['FI', 'Finland'], ['PL', 'Poland'], ['TR', 'Türkiye'],
];
export const countriesByName = [...countries].sort((a, b) => a[1].localeCompare(b[1], 'en'));
export const countryName = (code: string): string => countries.find(([c]) => c === code)?.[1] ?? code;

/**
 * How many extra sources a company may have, in the add-company drawer and in the research
 * sources alike: one limit, so a list saved in one place can always be edited in the other.
 */
export const maxSources = 9;

/** The sources as they are sent: trimmed, blanks dropped. */
export const cleanSources = (sources: readonly string[]): string[] => sources.map((s) => s.trim()).filter(Boolean);

/** Where an add-company failure is shown: under the sources or under the website. */
export function addFailureField(message: string): 'sources' | 'website' {
  const m = message.toLowerCase();
  return (m.includes('source') || m.includes('country')) && !m.includes('website') ? 'sources' : 'website';
}

/** A link shown without its scheme. */
export const withoutScheme = (url: string): string => url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');

/** An error's own message, else the page's fallback text. */
export const errorText = (err: unknown, fallback: string): string => (err instanceof Error && err.message ? err.message : fallback);
