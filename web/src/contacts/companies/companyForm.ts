// The company editor's form: made from a company, turned into the PATCH of what the user changed
// since the editor opened, and the service's 400 field errors filed under the form rows they
// belong to, even when blank rows before them were left out of what was sent.
import type { Company } from '../../workspace';
import { parseSocialProfile, socialNetwork, socialNetworkName, socialProfileKey } from '../../workspace/socialProfiles';
import { aiName, categoryLabel, rankScores, textFields, viewOf, type Categories } from './companies';

export const limits = { tech: 12, projects: 20, customFields: 30, socialLinks: 20, signals: 15, signalLength: 40, categories: 3, logoBytes: 524_288 };
export const logoTypes = ['image/png', 'image/jpeg', 'image/webp', 'image/gif', 'image/svg+xml'];

export interface TechRow { key: number; group: string; items: string }
export interface ProjectRow { key: number; name: string; desc: string; year: string }
export interface CustomRow { key: number; key_: string; value: string }
export interface SocialRow { key: number; network: string; url: string; foundOn: string }
export type CategoryMode = 'keep' | 'person' | 'auto';

export interface CompanyForm {
  texts: Record<string, string>;
  tech: TechRow[];
  projects: ProjectRow[];
  talk: string;
  custom: CustomRow[];
  signals: string[];
  social: SocialRow[];
  picks: string[];
  mode: CategoryMode;
}

let counter = 0;
export const nextRowKey = (): number => ++counter;

export function formOf(c: Company): CompanyForm {
  const v = viewOf(c);
  const texts: Record<string, string> = {};
  for (const k of textFields) texts[k] = v.texts[k];
  return {
    texts,
    tech: v.tech.map((g) => ({ key: nextRowKey(), group: g.group, items: g.items.join(', ') })),
    projects: v.projects.map((p) => ({ key: nextRowKey(), ...p })),
    talk: v.talkingPoints.join('\n'),
    custom: v.customFields.map((f) => ({ key: nextRowKey(), key_: f.key, value: f.value })),
    signals: [...v.signals],
    social: v.socialLinks.map((s) => ({ key: nextRowKey(), network: s.network ?? '', url: s.url, foundOn: s.foundOn ?? '' })),
    picks: storedTop(v.categories),
    mode: 'keep',
  };
}

export const storedTop = (c: Categories): string[] => rankScores(c.scores).slice(0, limits.categories).map((r) => r.id);

export type RowLists = 'tech' | 'projects' | 'customFields' | 'socialLinks';

export type SaveBody = Record<string, unknown>;
export interface SaveInput { body: SaveBody; rows: Record<RowLists, number[]> }

/** The whole profile as the service takes it, and for each list the form row index of every entry. */
export function saveInput(f: CompanyForm): SaveInput {
  const body: Record<string, unknown> = { ...f.texts };
  const rows: Record<RowLists, number[]> = { tech: [], projects: [], customFields: [], socialLinks: [] };
  const tech: unknown[] = [];
  f.tech.forEach((r, i) => {
    const items = r.items.split(',').map((t) => t.trim()).filter(Boolean);
    if (!r.group.trim() && items.length === 0) return;
    tech.push({ group: r.group, items });
    rows.tech.push(i);
  });
  const projects: unknown[] = [];
  f.projects.forEach((r, i) => {
    if (!r.name.trim() && !r.desc.trim() && !r.year.trim()) return;
    projects.push({ name: r.name, desc: r.desc, year: r.year });
    rows.projects.push(i);
  });
  const custom: unknown[] = [];
  f.custom.forEach((r, i) => {
    if (!r.key_.trim() && !r.value.trim()) return;
    custom.push({ key: r.key_, value: r.value });
    rows.customFields.push(i);
  });
  const social: unknown[] = [];
  f.social.forEach((r, i) => {
    const url = r.url.trim();
    if (!url) return;
    social.push({ url, ...(r.network ? { network: r.network } : {}), ...(r.foundOn ? { foundOn: r.foundOn } : {}) });
    rows.socialLinks.push(i);
  });
  body.tech = tech;
  body.projects = projects;
  body.talkingPoints = f.talk.split('\n').map((t) => t.trim()).filter(Boolean);
  body.customFields = custom;
  body.signals = f.signals;
  body.socialLinks = social;
  if (f.mode === 'person' && f.picks.length > 0) body.categories = [...f.picks];
  else if (f.mode === 'auto' || f.mode === 'person') body.categories = null;
  return { body, rows };
}

/**
 * What a save sends: only the members whose value differs from `opened` (the profile as the editor
 * opened it, built by the same rules), so a member another window saved meanwhile is not written
 * back with its old value. A list goes whole when any of its entries changed; its rows still name
 * the form row of each entry, so a refused entry's error lands on its row.
 */
export function changedInput(opened: SaveBody, f: CompanyForm): SaveInput {
  const all = saveInput(f);
  const body: SaveBody = {};
  for (const [member, value] of Object.entries(all.body)) if (JSON.stringify(value) !== JSON.stringify(opened[member])) body[member] = value;
  return { body, rows: all.rows };
}

const listPaths: RowLists[] = ['tech', 'projects', 'customFields', 'socialLinks'];

/** The service's 400 messages as field errors, list paths renumbered to their form rows. */
export function fieldErrors(messages: unknown, rows: Record<RowLists, number[]>): Record<string, string> {
  const texts = Array.isArray(messages) ? messages.filter((m): m is string => typeof m === 'string') : typeof messages === 'string' ? [messages] : [];
  const out: Record<string, string> = {};
  for (const t of texts) {
    const m = /^(\S+): (.*)$/s.exec(t);
    let path = m ? m[1] : '';
    const text = m ? m[2] : t;
    const list = /^(tech|projects|customFields|socialLinks)\.(\d+)(.*)$/.exec(path);
    if (list) {
      const row = rows[list[1] as RowLists][Number(list[2])];
      if (row !== undefined) path = `${list[1]}.${row}${list[3]}`;
    }
    if (!(path in out)) out[path] = text;
  }
  return out;
}

/** Whether an error path is shown under a field or row, or belongs in the general list. */
export function isPlacedPath(path: string): boolean {
  if (path === '') return false;
  if ((textFields as readonly string[]).includes(path)) return true;
  const root = path.split('.')[0];
  return [...listPaths, 'talkingPoints', 'signals', 'categories'].includes(root);
}

/** The error of one list row: "{list}.{i}.{member}" or "{list}.{i}". */
export function rowError(errors: Record<string, string>, list: RowLists, index: number): string | null {
  const prefix = `${list}.${index}`;
  for (const [path, text] of Object.entries(errors)) if (path === prefix || path.startsWith(`${prefix}.`)) return text;
  return null;
}

/** The check of a social row against the address parser, or null when it passes. */
export function socialRowProblem(row: SocialRow): string | null {
  const url = row.url.trim();
  if (!url) return null;
  if (parseSocialProfile(url, row.network ? { network: row.network } : {})) return null;
  if (row.network) return `Enter a ${socialNetworkName(row.network)} profile address, like ${socialNetwork(row.network).example}`;
  return 'Not a company profile on a network Ornevo knows — not a post, a share link or a person’s profile';
}

/** Tags typed into the signals input, added to the list. */
export function addTags(list: readonly string[], typed: string, max: number, maxLength: number): string[] {
  const out = [...list];
  for (const raw of typed.split(',')) {
    const part = raw.trim().slice(0, maxLength);
    if (!part) continue;
    if (out.length >= max) break;
    if (out.some((t) => t.toLowerCase() === part.toLowerCase())) continue;
    out.push(part);
  }
  return out;
}

/** Pressing a category toggle: taken out when picked, else appended (at most three). */
export function togglePick(picks: readonly string[], id: string): string[] {
  if (picks.includes(id)) return picks.filter((p) => p !== id);
  return picks.length >= limits.categories ? [...picks] : [...picks, id];
}

export function categorySourceNote(source: string | null | undefined, provider: string | null | undefined): string | null {
  if (source === 'auto') return 'Estimated from the profile';
  if (source === 'ai') return `Set by ${aiName(provider, 'the AI')} during enrichment`;
  if (source === 'person') return 'Set by you';
  return null;
}

export function pickerStatus(mode: CategoryMode, picks: readonly string[], note: string | null): string {
  if (mode === 'auto') return 'Back to automatic when you save — estimated from the profile, or set by the AI on the next enrichment.';
  if (mode === 'person') return picks.length > 0 ? `Yours when you save: ${picks.map(categoryLabel).join(', ')}. Enrichment will not change them.` : 'None picked — saving hands them back to automatic.';
  return note ? `${note}. Pick to set them yourself.` : 'Not placed yet. Pick up to three, the main one first.';
}

/** A patch from Company AI applied to the form; answers the form and the keys it set. */
export function applyPatch(f: CompanyForm, patch: Record<string, unknown>): CompanyForm {
  const next: CompanyForm = { ...f, texts: { ...f.texts } };
  const s = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
  const arr = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
  for (const [key, value] of Object.entries(patch)) {
    if (key === 'tech') next.tech = arr(value).map((g) => ({ key: nextRowKey(), group: s(g.group), items: (Array.isArray(g.items) ? g.items.map(s) : []).join(', ') }));
    else if (key === 'projects') next.projects = arr(value).map((p) => ({ key: nextRowKey(), name: s(p.name), desc: s(p.desc), year: s(p.year) }));
    else if (key === 'customFields') next.custom = arr(value).map((c) => ({ key: nextRowKey(), key_: s(c.key), value: s(c.value) }));
    else if (key === 'talkingPoints') next.talk = (Array.isArray(value) ? value.map(s) : []).join('\n');
    else if (key === 'signals') next.signals = Array.isArray(value) ? value.map(s).filter(Boolean) : [];
    else if (key === 'socialLinks') {
      const social = [...next.social];
      for (const p of arr(value)) {
        const url = s(p.url);
        const network = s(p.network);
        const k = socialProfileKey(url, network || undefined);
        if (!url || social.some((r) => socialProfileKey(r.url, r.network || undefined) === k)) continue;
        social.push({ key: nextRowKey(), network, url, foundOn: s(p.foundOn) });
      }
      next.social = social;
    } else if (key === 'categories') {
      next.picks = (Array.isArray(value) ? value.map(s).filter(Boolean) : []).slice(0, limits.categories);
      next.mode = 'person';
    } else next.texts[key] = value === null ? '' : s(value);
  }
  return next;
}

/** Where the logo came from, under the logo field. */
export function logoProvenance(logo: { source?: string | null; sourceUrl?: string | null; updatedAt?: string | null } | null, date: (iso: string) => string): string {
  if (!logo) return 'No logo yet — the initials show instead.';
  const when = logo.updatedAt ? date(logo.updatedAt) : '';
  const host = hostOf(logo.sourceUrl ?? '');
  if (logo.source === 'enrich' && logo.sourceUrl) return `Found on ${host} by Enrich from website · ${when}`;
  if (logo.source === 'url' && logo.sourceUrl) return `Downloaded from ${host} · ${when}`;
  return `Uploaded · ${when}`;
}

/** The host of an address; an address that does not parse is shown whole. */
export function hostOf(url: string): string {
  try {
    return new URL(url).host || url;
  } catch {
    return url;
  }
}

/** Why a logo file is refused before any request, or null. */
export function logoFileProblem(file: { type: string; size: number }): string | null {
  if (file.type && !logoTypes.includes(file.type)) return 'That file is not an image we can use. Use a PNG, JPEG, WebP, GIF or SVG.';
  if (file.size > limits.logoBytes) return 'The image is larger than 512 KB. Use a smaller one.';
  return null;
}
