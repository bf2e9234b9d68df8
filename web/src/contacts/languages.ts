// The languages Company AI and the enrichment agent write in, and the one a
// company's own site is in.

export interface Language { id: string; name: string | null; label: string; short: string }

export const languages: readonly Language[] = [
  { id: 'website', name: null, label: 'Same as the company’s website', short: 'Website’s language' },
  { id: 'en', name: 'English', label: 'English', short: 'English' },
  { id: 'de', name: 'German', label: 'German (Deutsch)', short: 'Deutsch' },
  { id: 'sq', name: 'Albanian', label: 'Albanian (Shqip)', short: 'Shqip' },
  { id: 'it', name: 'Italian', label: 'Italian (Italiano)', short: 'Italiano' },
  { id: 'fr', name: 'French', label: 'French (Français)', short: 'Français' },
  { id: 'es', name: 'Spanish', label: 'Spanish (Español)', short: 'Español' },
  { id: 'pt', name: 'Portuguese', label: 'Portuguese (Português)', short: 'Português' },
  { id: 'nl', name: 'Dutch', label: 'Dutch (Nederlands)', short: 'Nederlands' },
];

export const languageOf = (id: string | null | undefined): Language | undefined => languages.find((l) => l.id === id);

/** The chat's own choice wins over the workspace setting. */
export function effectiveLanguage(chat: string | null, settings: string | null | undefined): string | null {
  return chat ?? settings ?? null;
}

/** The title of the language chip. */
export function languageChipTitle(chat: string | null, settings: string | null | undefined): string {
  const current = languageOf(effectiveLanguage(chat, settings));
  if (!current) return 'The language Company AI writes in';
  if (chat !== null) return `Company AI writes in: ${current.label} — for this chat (Settings says ${(languageOf(settings) ?? languages[0]).label})`;
  return `Company AI writes in: ${current.label} — from Settings › Enrichment agent`;
}

export const languageStorageKey = (companyId: string) => `ornevo-company-ai-language:${companyId}`;

const wordLanguages: [RegExp, string][] = [
  [/(?<![\p{L}])(italian|italiano)(?![\p{L}])/iu, 'it'],
  [/(?<![\p{L}])(german|deutsch)(?![\p{L}])/iu, 'de'],
  [/(?<![\p{L}])(french|français|francais)(?![\p{L}])/iu, 'fr'],
  [/(?<![\p{L}])(spanish|español|espanol|castellano)(?![\p{L}])/iu, 'es'],
  [/(?<![\p{L}])(portuguese|português|portugues)(?![\p{L}])/iu, 'pt'],
  [/(?<![\p{L}])(dutch|nederlands|flemish)(?![\p{L}])/iu, 'nl'],
];

const domainLanguages: Record<string, string> = {
  it: 'it', sm: 'it', de: 'de', at: 'de', ch: 'de', fr: 'fr', es: 'es', mx: 'es', ar: 'es', cl: 'es', co: 'es', pt: 'pt', br: 'pt', nl: 'nl',
};

/** The language of a company's site: named in its languages text (earliest wins), else told by its domain. */
export function siteLanguage(languagesText: string | null | undefined, domain: string | null | undefined): string | null {
  let best: { at: number; id: string } | null = null;
  for (const [pattern, id] of wordLanguages) {
    const m = pattern.exec(languagesText ?? '');
    if (m && (best === null || m.index < best.at)) best = { at: m.index, id };
  }
  if (best) return best.id;
  const tld = (domain ?? '').trim().toLowerCase().replace(/\.+$/, '').split('.').pop() ?? '';
  return domainLanguages[tld] ?? null;
}
