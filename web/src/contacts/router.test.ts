import { describe, expect, it } from 'vitest';
import { createContactsRouter } from './router';
import { sectionOf, companyIdOf } from './routes';

function setup() {
  const seen = { external: [] as string[], dashboard: [] as string[], query: [] as string[] };
  const router = createContactsRouter({
    openExternal: (u) => seen.external.push(u),
    openDashboard: (u) => seen.dashboard.push(u),
    mirrorQuery: (q) => seen.query.push(q),
  });
  return { router, seen };
}

describe('the Contacts router', () => {
  it.each([
    ['/settings?x=1&tab=enrichment&y=2', '/contacts/enrichment-agent', []],
    ['/settings?tab=enrichments', '/contacts', ['/settings?tab=enrichments']],
    ['/backups#top', '/contacts/backup', []],
    ['/backupsx', '/contacts', ['/backupsx']],
    ['contacts', '/contacts', []],
    ['/domains', '/contacts', ['/domains']],
    ['/contacts?tab=companies#list', '/contacts?tab=companies#list', []],
  ])('%s lands on %s', (url, href, dashboard) => {
    const { router, seen } = setup();
    router.push(url);
    expect(router.getState().href).toBe(href);
    expect(seen.dashboard).toEqual(dashboard);
  });

  it('hands web, mail and phone links to the system', () => {
    const { router, seen } = setup();
    for (const u of ['HTTPS://a.example', 'mailto:a@b.example', 'tel:+1']) router.push(u);
    expect(seen.external).toEqual(['HTTPS://a.example', 'mailto:a@b.example', 'tel:+1']);
    expect(router.getState().history).toEqual([]);
  });

  it('mirrors the query only, and keeps the history on replace', () => {
    const { router, seen } = setup();
    router.push('/contacts?audience=a1&page=2#x');
    router.replace('/contacts/backup');
    expect(seen.query).toEqual(['?audience=a1&page=2', '']);
    expect(router.getState().history).toEqual(['/contacts']);
  });

  it('keeps 50 earlier locations and walks back through them', () => {
    const { router } = setup();
    for (let i = 1; i <= 51; i += 1) router.push(`/contacts?page=${i}`);
    expect(router.getState().history).toHaveLength(50);
    let steps = 0;
    while (router.getState().history.length > 0) {
      router.back();
      steps += 1;
    }
    expect(steps).toBe(50);
    expect(router.getState().href).toBe('/contacts?page=1');
    router.back();
    expect(router.getState().href).toBe('/contacts?page=1');
  });

  it('moves on when the window address cannot be written', () => {
    const router = createContactsRouter({ openExternal() {}, openDashboard() {}, mirrorQuery() { throw new Error('denied'); } });
    router.push('/contacts/backup');
    expect(router.getState().href).toBe('/contacts/backup');
  });
});

describe('forward', () => {
  it('walks again what back left, mirrored each step, until the next push', () => {
    const { router, seen } = setup();
    router.push('/contacts?page=2');
    router.push('/contacts?page=3');
    router.back();
    router.back();
    router.forward();
    expect(router.getState().href).toBe('/contacts?page=2');
    expect(seen.query.at(-1)).toBe('?page=2');
    router.replace('/contacts?page=2&q=x');
    router.forward();
    expect(router.getState().href).toBe('/contacts?page=3');
    router.back();
    router.push('/contacts?tab=companies');
    router.forward();
    expect(router.getState()).toMatchObject({ href: '/contacts?tab=companies', ahead: [] });
  });
});

describe('sections', () => {
  it.each([
    ['/contacts', 'people'],
    ['/contacts?tab=companies', 'companies'],
    ['/contacts?tab=Companies', 'people'],
    ['/contacts/companies/co%2F1?x=1', 'companies'],
    ['/contacts/enrichment-agent?x', 'agent'],
    ['/contacts/backup#a', 'backup'],
  ])('%s is %s', (href, section) => {
    expect(sectionOf(href)).toBe(section);
  });

  it('decodes the company id of a company location', () => {
    expect(companyIdOf('/contacts/companies/co%2F1?x=1')).toBe('co/1');
    expect(companyIdOf('/contacts/companies/')).toBeNull();
  });
});
