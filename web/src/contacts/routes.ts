// The Contacts tab's locations: its sections, company locations and the
// route builders the pages link with.

export type Section = 'people' | 'companies' | 'agent' | 'backup';

export const pathOf = (href: string): string => href.split(/[?#]/, 1)[0];

export function queryOf(href: string): string {
  const q = href.indexOf('?');
  if (q < 0) return '';
  const h = href.indexOf('#', q);
  return href.slice(q, h < 0 ? undefined : h);
}

const companyPattern = /^\/contacts\/companies\/([^/?#]+)/;

/** The company id of a company location, or null. */
export function companyIdOf(href: string): string | null {
  const m = href.match(companyPattern);
  if (!m) return null;
  try {
    return decodeURIComponent(m[1]);
  } catch {
    return m[1];
  }
}

export function sectionOf(href: string): Section {
  const path = pathOf(href);
  if (path === '/contacts/enrichment-agent') return 'agent';
  if (path === '/contacts/backup') return 'backup';
  if (companyIdOf(href) !== null) return 'companies';
  return new URLSearchParams(queryOf(href)).get('tab') === 'companies' ? 'companies' : 'people';
}

export type LinkFilter = 'linked' | 'unlinked';
export const linkFilter = (value: string | null | undefined): LinkFilter | null =>
  value === 'linked' || value === 'unlinked' ? value : null;

export const routes = {
  people: '/contacts',
  companies: '/contacts?tab=companies',
  company: (id: string) => `/contacts/companies/${encodeURIComponent(id)}`,
  unlinkedPeople: '/contacts?link=unlinked',
  agent: '/contacts/enrichment-agent',
  backup: '/contacts/backup',
};

/** Whether a location belongs to the tab rather than to the web dashboard. */
export const insideTab = (url: string): boolean =>
  url === '/contacts' || url.startsWith('/contacts?') || url.startsWith('/contacts/') || url.startsWith('/contacts#');

/** Old dashboard locations that now live in the tab; anything else unchanged. */
export function redirected(url: string): string {
  if (/^\/settings\?(?:.*&)?tab=enrichment(?:&|$)/.test(url)) return routes.agent;
  if (/^\/backups(?:[?#].*)?$/.test(url)) return routes.backup;
  return url;
}
