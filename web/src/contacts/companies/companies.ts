// What the company pages know of a company record: its statuses and their badges, the eight
// what-they-do categories and their ranking, the list's filters and columns, and the sentences the
// company page writes about its last enrichment.
import type { Company } from '../../workspace';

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

export interface SocialLink { network?: string | null; url: string; handle?: string | null; primary?: boolean; foundOn?: string | null; source?: string | null; setBy?: string | null; id?: string | null }
export interface TechGroup { group: string; items: string[] }
export interface Categories { top: string | null; scores: Record<string, number>; source?: string | null }
export interface CompanyLogo { url: string; source?: string | null; sourceUrl?: string | null; updatedAt?: string | null }
export interface CompanyPerson { id: string; name: string; email: string; role?: string | null; phone?: string | null; status: string; heldOutOfMarketing?: boolean }
export interface LogEntry { id: string; kind: string; text: string; detail?: string | null; ok?: boolean | null }
export interface EnrichResult {
  mode?: string | null;
  filled?: string[];
  kept?: string[];
  missing?: string[];
  pages?: string[];
  note?: string | null;
  people?: { found?: number } | null;
  social?: { found?: number; added?: number; moved?: number } | null;
  logo?: { outcome?: string | null } | null;
  [member: string]: unknown;
}

/** The members of a company record the pages read, each checked for its kind. */
export interface CompanyView {
  id: string;
  name: string;
  domain: string;
  mono: string;
  color: string;
  logo: CompanyLogo | null;
  status: ProfileStatus;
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
  peopleFound: { status?: string }[];
  autoLinkDomains: string[];
}

export const textFields = ['name', 'category', 'city', 'country', 'what', 'operate', 'businessModel', 'founded', 'teamSize', 'markets', 'languages', 'contactEmail', 'contactPhone'] as const;

const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const obj = (v: unknown): Record<string, unknown> | null => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null);

const optionalText = (v: unknown): string | null => (typeof v === 'string' ? v : null);

// A logo counts only with an address; its other members are kept when they are text.
function logoOf(logo: Record<string, unknown> | null): CompanyLogo | null {
  if (!logo || typeof logo.url !== 'string' || !logo.url) return null;
  return { url: logo.url, source: optionalText(logo.source), sourceUrl: optionalText(logo.sourceUrl), updatedAt: optionalText(logo.updatedAt) };
}

export function viewOf(c: Company): CompanyView {
  const status = str(c.status);
  const cats = obj(c.categories);
  const scores: Record<string, number> = {};
  for (const [k, v] of Object.entries(obj(cats?.scores) ?? {})) if (typeof v === 'number') scores[k] = v;
  const logo = obj(c.logo);
  const texts: Record<string, string> = {};
  for (const k of textFields) texts[k] = str(c[k]);
  return {
    id: c.id,
    name: str(c.name),
    domain: str(c.domain),
    mono: str(c.mono) || '?',
    color: str(c.color) || '#64748b',
    logo: logoOf(logo),
    status: status === 'enriched' || status === 'needs_review' ? status : 'not_enriched',
    running: c.enrichState === 'running',
    enrichState: str(c.enrichState),
    enrichStep: typeof c.enrichStep === 'number' ? c.enrichStep : 0,
    enrichLog: list<LogEntry>(c.enrichLog),
    enrichResult: (obj(c.enrichResult) as EnrichResult | null) ?? null,
    enrichError: str(c.enrichError),
    enrichProvider: str(c.enrichProvider),
    enrichedAt: str(c.enrichedAt),
    reviewedAt: str(c.reviewedAt),
    texts,
    tech: list<TechGroup>(c.tech).filter((g) => g && typeof g === 'object').map((g) => ({ group: str(g.group), items: list<unknown>(g.items).map(str) })),
    techSource: str(c.techSource),
    projects: list<Record<string, unknown>>(c.projects).map((p) => ({ name: str(p?.name), desc: str(p?.desc), year: str(p?.year) })),
    talkingPoints: list<unknown>(c.talkingPoints).map(str).filter(Boolean),
    signals: list<unknown>(c.signals).map(str).filter(Boolean),
    customFields: list<Record<string, unknown>>(c.customFields).map((f) => ({ key: str(f?.key), value: str(f?.value) })),
    socialLinks: list<SocialLink>(c.socialLinks).filter((s) => s && typeof s.url === 'string'),
    categories: { top: typeof cats?.top === 'string' ? cats.top : null, scores, source: typeof cats?.source === 'string' ? cats.source : null },
    peopleCount: typeof c.peopleCount === 'number' ? c.peopleCount : 0,
    people: list<CompanyPerson>(c.people),
    peopleFound: list<{ status?: string }>(c.peopleFound),
    autoLinkDomains: list<unknown>(c.autoLinkDomains).map(str).filter(Boolean),
  };
}

/** The badge of a profile: enriching while a run goes on, else its status. */
export function statusBadge(status: string | null | undefined, running: boolean): { label: string; kind: string } {
  if (running) return { label: 'enriching', kind: 'blue' };
  if (status === 'enriched') return { label: 'enriched', kind: 'green' };
  if (status === 'needs_review') return { label: 'needs review', kind: 'amber' };
  return { label: 'not enriched', kind: 'gray' };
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
    status: v.status, running: v.running, top: v.categories.top, categoryText: v.texts.category,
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
