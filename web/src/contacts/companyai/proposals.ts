// What Company AI shows around its answers: the readiness line, the pages to
// look at next, and the comparison of a proposal with the editor's form.
import { languageOf, siteLanguage } from '../languages';
import { andList, orList, profileHas, requiredOrder, sentenceName, type FieldModes, type Profile } from './profileFields';

export const diffLabels: Readonly<Record<string, string>> = {
  name: 'Company name', category: 'Category', businessModel: 'Business model', city: 'City', country: 'Country',
  founded: 'Founded', teamSize: 'Team size', what: 'What they do', operate: 'How they operate', markets: 'Sells in',
  languages: 'Languages', contactEmail: 'Contact email', contactPhone: 'Contact phone', tech: 'Tech stack',
  signals: 'Signals', projects: 'Projects and products', talkingPoints: 'Talking points', customFields: 'Custom fields',
  socialLinks: 'Social media', categories: 'What they do — categories',
};

/** The fields a patch may propose, in the order they are shown. */
export const diffOrder = Object.keys(diffLabels).slice(0, 18);

// ---- readiness -------------------------------------------------------------

const hasOrder = ['what', 'category', 'city', 'country', 'founded', 'teamSize', 'markets', 'tech', 'projects', 'talkingPoints'];

export interface Readiness { ready: boolean; has: string[]; missing: string[]; line: string }

export function readiness(profile: Profile, available: boolean, fields: FieldModes = {}): Readiness {
  const has: string[] = [];
  for (const k of ['name', 'domain']) if (profileHas(profile, k)) has.push(sentenceName(k));
  for (const k of hasOrder) if (profileHas(profile, k)) has.push(sentenceName(k));
  const missing = requiredOrder
    .filter((k) => (k === 'what' || k === 'talkingPoints' || fields[k] === 'required') && fields[k] !== 'skip' && !profileHas(profile, k))
    .map(sentenceName);
  const line = `This profile has: ${has.length ? has.join(', ') : 'nothing yet'}${missing.length ? ` · missing: ${missing.join(', ')}` : ''}`;
  return { ready: available, has, missing, line };
}

/** The note for a bridge too old to write in the chosen language, or null. */
export function oldBridgeNote(bridgeVersion: number | null, language: string | null): string | null {
  if (bridgeVersion === null || bridgeVersion >= 9 || !language || language === 'en') return null;
  return `Your bridge file is older and writes in English. Download it again (picker above) to write in ${languageOf(language)?.label ?? language}.`;
}

// ---- where to look ---------------------------------------------------------

type Section = 'about' | 'history' | 'team' | 'careers' | 'contact' | 'news' | 'shipping';

const pages: Record<Section, Record<string, string[]>> = {
  about: { en: ['/about', '/about-us', '/company'], it: ['/chi-siamo', '/azienda'], de: ['/ueber-uns', '/unternehmen'], fr: ['/a-propos', '/qui-sommes-nous'], es: ['/quienes-somos', '/sobre-nosotros'], pt: ['/sobre-nos', '/quem-somos'], nl: ['/over-ons'] },
  history: { en: ['/history', '/our-story'], it: ['/storia'], de: ['/geschichte'], fr: ['/histoire'], es: ['/historia'], pt: ['/historia'], nl: ['/geschiedenis', '/ons-verhaal'] },
  team: { en: ['/team', '/our-team', '/people'], it: ['/team', '/il-team'], de: ['/team'], fr: ['/equipe'], es: ['/equipo'], pt: ['/equipa', '/equipe'], nl: ['/team', '/ons-team'] },
  careers: { en: ['/careers', '/jobs'], it: ['/lavora-con-noi', '/carriere'], de: ['/karriere', '/jobs'], fr: ['/carrieres', '/recrutement'], es: ['/empleo', '/trabaja-con-nosotros'], pt: ['/carreiras', '/trabalhe-conosco'], nl: ['/vacatures', '/werken-bij'] },
  contact: { en: ['/contact', '/contact-us'], it: ['/contatti'], de: ['/kontakt', '/impressum'], fr: ['/contact', '/mentions-legales'], es: ['/contacto'], pt: ['/contactos', '/contato'], nl: ['/contact'] },
  news: { en: ['/news', '/blog', '/press'], it: ['/notizie', '/news', '/blog'], de: ['/aktuelles', '/presse', '/blog'], fr: ['/actualites', '/presse', '/blog'], es: ['/noticias', '/prensa', '/blog'], pt: ['/noticias', '/imprensa', '/blog'], nl: ['/nieuws', '/pers', '/blog'] },
  shipping: { en: ['/shipping', '/delivery'], it: ['/spedizioni'], de: ['/versand', '/lieferung'], fr: ['/livraison'], es: ['/envios'], pt: ['/envios', '/entrega'], nl: ['/verzending', '/bezorging'] },
};

const readFor: Record<Section, string> = {
  about: 'what they do, where they are and when they were founded',
  history: 'when they were founded and how they grew',
  team: 'their team size and who leads the company (as talking points only)',
  careers: 'their tech stack (job ads name the tools) and the roles they are hiring for',
  contact: 'their city and country (the address)',
  news: 'their recent projects, launches and talking points for outreach',
  shipping: 'where they sell and ship to',
};

const fieldSections: Record<string, Section[]> = {
  what: ['about'], businessModel: ['about'], category: ['about'], operate: ['about', 'shipping'],
  city: ['contact', 'about'], country: ['contact', 'about'], founded: ['about', 'history'],
  teamSize: ['about', 'team', 'careers'], markets: ['shipping', 'about'], tech: ['careers'], projects: ['news'],
  talkingPoints: ['news'], signals: ['news', 'careers'], customFields: ['contact'], contactEmail: ['contact'],
  contactPhone: ['contact'], people: ['team', 'contact'],
};
const footerFields = new Set(['founded', 'city', 'country', 'customFields', 'contactEmail', 'contactPhone']);

export interface Step { id: string; kind: string; text: string; detail?: string; ok?: boolean | null }
export interface ReadPage { path: string; status: number | null; failed: boolean }

/** The path of a page as a step names it: from its first "/", without query, fragment or trailing slashes. */
export function pagePath(page: string): string {
  const bare = page.trim().replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');
  const slash = bare.indexOf('/');
  const path = (slash < 0 ? '/' : bare.slice(slash)).split(/[?#]/, 1)[0].replace(/\/+$/, '');
  return path || '/';
}

export function sectionOfPath(path: string): Section | null {
  const last = `/${path.split('/').filter(Boolean).pop() ?? ''}`;
  for (const [section, byLanguage] of Object.entries(pages) as [Section, Record<string, string[]>][])
    if (Object.values(byLanguage).some((list) => list.includes(last))) return section;
  return null;
}

/** The pages a run read, each once, from its finished "Reading …" tool steps. */
export function readPages(steps: readonly Step[]): ReadPage[] {
  const out: ReadPage[] = [];
  for (const s of steps) {
    if (s.kind !== 'tool' || !s.text.startsWith('Reading ') || s.ok === undefined || s.ok === null) continue;
    const path = pagePath(s.text.slice('Reading '.length));
    const m = /HTTP (\d{3})/.exec(s.detail ?? '');
    const status = m ? Number(m[1]) : null;
    if (out.some((p) => p.path === path)) continue;
    out.push({ path, status, failed: s.ok === false || (status !== null && status >= 400) });
  }
  return out;
}

export interface Suggestion { id: string; text: string; prompt: string }

const capitalised = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export function whereToLook(profile: Profile, steps: readonly Step[], fields: FieldModes = {}): Suggestion[] {
  const lang = siteLanguage(typeof profile.languages === 'string' ? profile.languages : null, typeof profile.domain === 'string' ? profile.domain : null);
  const read = readPages(steps);
  const readPaths = new Set(read.map((p) => p.path));
  const candidates = (sections: Section[], count: number, exclude: string[] = []): string[] => {
    const out: string[] = [];
    for (const section of sections)
      for (const path of [...(lang ? (pages[section][lang] ?? []) : []), ...pages[section].en])
        if (!readPaths.has(path) && !exclude.includes(path) && !out.includes(path)) out.push(path);
    return out.slice(0, count);
  };
  const found: Suggestion[] = [];
  const add = (s: Suggestion) => {
    if (found.length < 4 && !found.some((f) => f.id === s.id || f.text === s.text)) found.push(s);
  };
  const siteNote = lang ? ` (${languageOf(lang)?.name} site)` : '';
  for (const p of read) {
    const section = p.failed ? sectionOfPath(p.path) : null;
    if (!section) continue;
    const c = candidates([section], 2, [p.path]);
    if (!c.length) continue;
    const outcome = p.status !== null ? `answered ${p.status}` : 'couldn’t be read';
    add({ id: `failed:${p.path}`, text: `${p.path} ${outcome} — try ${orList(c)}${siteNote}`, prompt: `Read ${andList(c)} and fill in ${readFor[section]}.` });
  }
  if (fields.tech !== 'skip' && !profileHas(profile, 'tech')) {
    const c = candidates(['careers'], 2);
    if (c.length)
      add({ id: 'tech', text: `No tech found — ${orList(c)} job ads often name their tools`, prompt: `Read ${andList(c)} — job ads often name the tools the team uses — and fill in their tech stack with only the technologies the pages name.` });
  }
  for (const field of requiredOrder) {
    if (fields[field] !== 'required' || profileHas(profile, field)) continue;
    const Name = capitalised(sentenceName(field));
    const id = `required:${field}`;
    if (field === 'languages') add({ id, text: `${Name} is required — the homepage’s language switch and hreflang links say which languages the site is in`, prompt: 'Read the homepage and look at the language versions it links to (hreflang). Fill in the languages of the site.' });
    else if (field === 'categories') add({ id, text: `${Name} is required — they are estimated from what they do and the category, or set by the AI during enrichment; pick them in Edit profile`, prompt: 'Read the homepage and the about page and tell me what the company does, so it can be placed on the what-they-do categories.' });
    else if (field === 'social') add({ id, text: `${Name} is required — it is read from the links on the pages read (header, footer, JSON-LD); add a profile in Edit profile if the site links none`, prompt: 'Read the homepage and the contact page and choose the company’s own social media profiles from the profiles they link to.' });
    else if (field === 'logo') add({ id, text: `${Name} is required — it is taken from the homepage’s header image or site icon; upload one in Edit profile if the site has none`, prompt: 'Read the homepage and choose the company’s own logo from the logo candidates found in its HTML.' });
    else {
      const c = candidates(fieldSections[field] ?? ['about'], 3);
      const footer = footerFields.has(field);
      const where = footer ? `${c.join(', ')}, or the footer` : orList(c);
      add({ id, text: `${Name} is required — try ${where}`, prompt: `Read ${andList(c)}${footer ? ' (the footer counts too)' : ''} and fill in ${sentenceName(field)}. Leave it empty if no page states it.` });
    }
  }
  if (fields.talkingPoints !== 'skip' && !profileHas(profile, 'talkingPoints')) {
    const c = candidates(['news'], 3);
    if (c.length)
      add({ id: 'talkingPoints', text: `No talking points yet — ${orList(c)} usually name recent launches`, prompt: `Read ${andList(c)}. Suggest talking points for outreach: specific, recent facts — a launch, a new market, a role they are hiring for. Keep the talking points already on the profile.` });
  }
  return found;
}

// ---- the proposal block ------------------------------------------------------

function normalised(value: unknown): unknown {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string') return value.trim() === '' ? null : value.trim();
  if (Array.isArray(value)) return value.length === 0 ? null : value.map(normalised);
  if (typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return Object.fromEntries(entries.map(([k, v]) => [k, v === null || v === undefined ? '' : normalised(v) ?? '']));
  }
  return value;
}

/** Whether the form already holds what is proposed, after trimming and ignoring blanks and member order. */
export const sameValue = (a: unknown, b: unknown): boolean => JSON.stringify(normalised(a)) === JSON.stringify(normalised(b));

/** The proposed fields of a patch, in the order shown; a null proposes clearing the field. */
export const proposedFields = (patch: Record<string, unknown> | null | undefined): string[] =>
  patch ? diffOrder.filter((k) => Object.prototype.hasOwnProperty.call(patch, k)) : [];

/** The proposed fields the form does not hold yet. */
export const differingFields = (patch: Record<string, unknown> | null | undefined, draft: Profile): string[] =>
  proposedFields(patch).filter((k) => !sameValue(draft[k], patch?.[k]));

const text = (v: unknown): string => (v === null || v === undefined ? '' : typeof v === 'string' ? v : typeof v === 'number' || typeof v === 'boolean' ? String(v) : JSON.stringify(v));

/** A value as the diff writes it, one entry per line; empty for nothing. */
export function valueLines(field: string, value: unknown): string[] {
  if (normalised(value) === null) return [];
  const list = Array.isArray(value) ? value : [];
  switch (field) {
    case 'tech':
      return list.map((g: { group?: unknown; items?: unknown }) => `${text(g?.group)}: ${Array.isArray(g?.items) ? g.items.map(text).join(', ') : text(g?.items)}`);
    case 'projects':
      return list.map((p: { name?: unknown; year?: unknown; desc?: unknown }) => `${text(p?.name)}${p?.year ? ` (${text(p.year)})` : ''}${p?.desc ? ` — ${text(p.desc)}` : ''}`);
    case 'customFields':
      return list.map((c: { key?: unknown; value?: unknown }) => `${text(c?.key)}: ${text(c?.value)}`);
    case 'talkingPoints':
      return list.map((p) => `• ${text(p)}`);
    case 'signals':
      return [list.map(text).join(', ')];
    default:
      return Array.isArray(value) ? [value.map(text).join(', ')] : [text(value)];
  }
}

export const proposalHead = (saved: boolean, count: number): string => `${saved ? 'Changes made' : 'Proposed changes'} · ${count}`;

export interface Dropped { field: string; reason: string }
const droppedNames: Record<string, string> = { logo: 'Logo', people: 'People', social: 'Social media', socialLinks: 'Social media', categories: 'What they do — categories' };

export function droppedText(dropped: readonly Dropped[]): string {
  if (!dropped.length) return '';
  const plain = dropped.some((d) => d.reason.startsWith('Skipped in Settings') || d.reason === 'No page was read' || ['logo', 'people', 'social', 'categories'].includes(d.field));
  const lead = plain ? 'Not offered: ' : `Not offered, because the profile would refuse ${dropped.length === 1 ? 'it' : 'them'}: `;
  const items = dropped.map((d) => `${diffLabels[d.field] ?? droppedNames[d.field] ?? d.field} — ${d.reason.replace(/\.$/, '')}`);
  return `${lead}${items.join('; ')}.`;
}

export function proposalFooter(saved: boolean, anyDiffers: boolean): string {
  if (!saved) return 'Applied fields fill the form. Nothing is saved until Save profile.';
  return anyDiffers ? 'Saved to the profile. Fields you had filled in were kept — Apply one to use it instead, then Save profile.' : 'Saved to the profile.';
}

/** The meta line of an answered turn. */
export function answerMeta(a: { fields: number; pages: number; providerLabel: string; model: string | null; where: 'bridge' | 'server'; durationMs: number }): string {
  const parts = [`${a.fields} ${a.fields === 1 ? 'change' : 'changes'} proposed`, `${a.pages} ${a.pages === 1 ? 'page' : 'pages'} read`];
  parts.push(`${a.providerLabel}${a.model ? ` ${a.model}` : ''}`);
  parts.push(a.where === 'bridge' ? 'your computer' : 'API server');
  parts.push(`${(a.durationMs / 1000).toFixed(1)}s`);
  return parts.join(' · ');
}
