// The stand-in service's answers, read by the pages' own calls and schemas: every workspace route
// the pages call is made here against the real stand-in over loopback, so a member the stand-in
// sends in a form the pages cannot read (or stops sending) fails here, not in front of a user.
// Skipped when the stand-in is not built (it fails instead under CI=true).
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { MalformedAnswerError } from './client';
import { apiOrigin } from './origin';
import { accountApi } from './api/account';
import { audiencesApi } from './api/audiences';
import { companiesApi, agentSettingsApi } from './api/companies';
import { contactsApi } from './api/contacts';
import { offersApi } from './api/offers';
import { personalisedApi } from './api/personalised';
import { researchApi } from './api/research';
import { sandboxesApi } from './api/sandboxes';
import { workspaceTemplatesApi } from './api/templates';
import { isUnreadable, readableRows, type Company, type Contact } from './records';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../../..');
const buildDir = resolve(process.env.OV_BUILD_DIR ?? join(repo, 'build'));
const binary = join(buildDir, 'tools/fake-service/fake-service');
const built = existsSync(binary);
if (!built && process.env.CI === 'true') throw new Error(`the stand-in service is not built at ${binary}`);

let child: ChildProcess | undefined;
let base = '';

async function startStandIn(): Promise<void> {
  child = spawn(binary, ['--port', '0', '--seed', join(repo, 'tools/fake-service/demo-world.json'), '--control-token', 'contract-test-token-0001'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise<string>((done, fail) => {
    createInterface({ input: child!.stdout! }).once('line', done);
    child!.once('exit', (code) => fail(new Error(`the stand-in ended (${code}) before it was ready`)));
  });
  base = `http://127.0.0.1:${Number(line.match(/\d+/)![0])}`;
  const login = await fetch(`${base}/v1/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: 'owner@acme.example', password: 'demo-password-owner' }) });
  const { token } = (await login.json()) as { token: string };
  // The pages' calls go to the API origin; here they go to the stand-in, with the workspace sign-in.
  const realFetch = globalThis.fetch;
  vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
    const headers = new Headers(init.headers);
    headers.set('Authorization', `Bearer ${token}`);
    return realFetch(url.replace(apiOrigin, base), { ...init, headers });
  });
}

/** Every read fails the case with the member it could not read; a row that does not read fails it too. */
async function reads<T>(call: Promise<T>): Promise<T> {
  try {
    return await call;
  } catch (e) {
    if (e instanceof MalformedAnswerError) throw new Error(e.issues.join('; '), { cause: e });
    throw e;
  }
}
const noUnreadable = (rows: readonly object[]) => expect(rows.filter(isUnreadable)).toEqual([]);
const csv = (text: string) => new Blob([text], { type: 'text/csv' });

describe.skipIf(!built)('the stand-in answers every workspace call the pages make in a form they read', () => {
  let contacts: Contact[] = [];
  let companies: Company[] = [];

  beforeAll(startStandIn, 20_000);
  afterAll(() => {
    vi.unstubAllGlobals();
    child?.kill();
  });

  it('the user, the workspace and its mailboxes', async () => {
    await reads(accountApi.me());
    await reads(accountApi.workspace());
    expect((await reads(accountApi.mailboxes())).length).toBeGreaterThan(0);
  });

  it('audiences: the list, adding and renaming one, its members', async () => {
    const list = await reads(audiencesApi.list());
    expect(list.unreadable).toEqual([]);
    const made = await reads(audiencesApi.create({ name: 'Contract', color: '#0ea5e9' }));
    await reads(audiencesApi.update(made.id, { name: 'Contract 2', color: '#0ea5e9' }));
    const page = await reads(contactsApi.page({ page: 1, pageSize: 25 }));
    const first = page.items.find((c): c is Contact => !isUnreadable(c))!;
    await reads(audiencesApi.addMembers(made.id, [first.id]));
    await reads(audiencesApi.removeMembers(made.id, [first.id]));
  });

  it('contacts: the pages with each filter, adding, editing and linking one, deleting two', async () => {
    const page = await reads(contactsApi.page({ page: 1, pageSize: 25 }));
    noUnreadable(page.items);
    contacts = page.items.filter((c): c is Contact => !isUnreadable(c));
    for (const companyLink of ['linked', 'unlinked'] as const) noUnreadable((await reads(contactsApi.page({ companyLink, page: 2, pageSize: 25 }))).items);
    noUnreadable((await reads(contactsApi.page({ q: 'a', page: 1, pageSize: 25 }))).items);
    const made = await reads(contactsApi.create({ name: 'Contract Person', email: 'contract.person@contract-new.example', role: 'Buyer', audienceIds: [] }));
    await reads(contactsApi.update(made.id, { phone: '+44 20 7946 0000' }));
    await reads(contactsApi.update(made.id, { role: null }));
    await reads(contactsApi.setCompany(made.id, { companyId: null }));
    await reads(contactsApi.setCompany(made.id, { mode: 'auto' }));
    const other = await reads(contactsApi.create({ name: '', email: 'contract.other@contract-new.example', audienceIds: [] }));
    // A write repeated with its key (a retry after an answer that never came) is answered, not made twice.
    const again = { name: 'Once', email: 'contract.once@contract-new.example', audienceIds: [] };
    const first = await reads(contactsApi.create(again, { idempotencyKey: 'contract-once' }));
    expect((await reads(contactsApi.create(again, { idempotencyKey: 'contract-once' }))).id).toBe(first.id);
    expect((await reads(contactsApi.page({ q: 'contract.once', page: 1, pageSize: 25 }))).total).toBe(1);
    await reads(contactsApi.removeMany([made.id, other.id]));
  });

  it('a company added by its website alone, and its people, read before it is enriched', async () => {
    const { company } = await reads(companiesApi.create({ website: 'https://contract-fresh.example', enrich: false }));
    expect(company.city).toBeNull();
    const person = await reads(contactsApi.create({ name: 'Fresh Person', email: 'fresh@contract-fresh.example', audienceIds: [] }));
    expect(person.company?.id).toBe(company.id);
    const page = await reads(contactsApi.page({ q: 'contract-fresh', page: 1, pageSize: 25 }));
    noUnreadable(page.items);
    expect(page.items).toHaveLength(1);
  });

  it('companies: the list with its filters, a profile, editing, enrichment, review, logo, people found', async () => {
    const list = await reads(companiesApi.list());
    noUnreadable(list.items);
    companies = list.items.filter((c): c is Company => !isUnreadable(c));
    noUnreadable((await reads(companiesApi.list({ q: 'a', status: 'enriched', category: 'software' }))).items);
    for (const c of companies.slice(0, 8)) await reads(companiesApi.get(c.id));
    // Two enriched companies with a new person found each: one person is added, the other dismissed.
    const withFound: [Company, string][] = [];
    for (const c of companies.filter((x) => x.status === 'enriched')) {
      const newOne = (await reads(companiesApi.get(c.id))).peopleFound.find((p) => p.status === 'new');
      if (newOne) withFound.push([c, newOne.id]);
      if (withFound.length === 2) break;
    }
    expect(withFound.length, 'two enriched companies with a new person found').toBe(2);
    const [[found, pf], [elsewhere, other]] = withFound;
    await reads(companiesApi.get(found.id));
    await reads(companiesApi.update(found.id, { city: 'Leeds' }));
    await reads(companiesApi.setLogoUrl(found.id, 'https://contract.example/logo.png'));
    await reads(companiesApi.removeLogo(found.id));
    await reads(companiesApi.addFoundPerson(found.id, pf, null));
    await reads(companiesApi.dismissFoundPerson(elsewhere.id, other));
    await reads(companiesApi.addAllFound(found.id, null));
    const person = (await reads(companiesApi.get(found.id))).people[0];
    expect(person, 'a person of the company after adding those found').toBeDefined();
    await reads(companiesApi.openingLine(found.id, person.id, []));
    const mailbox = (await reads(accountApi.mailboxes())).find((m) => m.canSend && !m.archived);
    expect(mailbox, 'a mailbox that can send').toBeDefined();
    await reads(companiesApi.sendEmail(found.id, { contactId: person.id, from: mailbox!.address, subject: 'Hello', body: 'Hi', offerId: null, openingLine: null }));
    const fresh = companies.find((c) => c.status === 'not_enriched')!;
    await reads(companiesApi.enrich(fresh.id));
    await reads(companiesApi.get(fresh.id));
    await reads(companiesApi.review(found.id));
    await reads(companiesApi.context(found.id, { message: 'Enrich from website', mode: 'enrich' }));
  });

  it('the companies import: its preview and the import itself', async () => {
    const file = csv('website,name\nhttps://contract-import.example,Contract Import\n');
    await reads(companiesApi.importPreview(file, undefined, 'companies.csv'));
    await reads(companiesApi.importFile(file, { enrich: false }, 'companies.csv'));
  });

  it('the contacts import, the restore preview and the restore', async () => {
    const file = csv('email,name\ncontract.import@example.org,Imported\n');
    await reads(contactsApi.importFile(file, 'contacts.csv'));
    const preview = await reads(contactsApi.restorePreview(file, 'contacts.csv'));
    await reads(contactsApi.restore(file, { mapping: preview.columns.map((c) => c.target), target: { createAudiences: false }, onDuplicate: 'skip' }, 'contacts.csv'));
  });

  it('the enrichment agent: its settings, saving and resetting them, the prompt, research keys, offers', async () => {
    const doc = await reads(agentSettingsApi.get());
    await reads(agentSettingsApi.save(doc.settings));
    await reads(agentSettingsApi.reset());
    await reads(agentSettingsApi.promptPreview());
    const keys = await reads(researchApi.keys());
    await reads(researchApi.setKey(keys[0].provider, 'contract-key-1234'));
    await reads(offersApi.list());
    const offer = await reads(offersApi.create({ name: 'Contract offer', pitch: 'A pitch', triggers: ['B2B'] }));
    await reads(offersApi.update(offer.id, { pitch: 'Another pitch' }));
  });

  it('personalised sends: recipients of each selection, the context and the send', async () => {
    const ids = contacts.slice(0, 3).map((c) => c.id);
    const answer = await reads(personalisedApi.recipients({ contactIds: ids }));
    expect(answer.unreadable).toEqual([]);
    await reads(personalisedApi.recipients({ companyIds: companies.slice(0, 2).map((c) => c.id) }));
    await reads(personalisedApi.aiContext({ contactIds: ids, companyIds: [], audienceId: null, message: 'hello', draft: null }));
    const mailbox = (await reads(accountApi.mailboxes())).find((m) => m.canSend && !m.archived)!;
    await reads(personalisedApi.send({ selection: { contactIds: ids }, from: mailbox.address, content: { subject: 'Hello', body: 'Hi {{contact.first_name}}' } }));
  });

  it('templates: the list, one, a new one published, the server AI providers', async () => {
    const list = await reads(workspaceTemplatesApi.list());
    if (list[0]) await reads(workspaceTemplatesApi.get(list[0].id));
    const made = await reads(workspaceTemplatesApi.create({ name: 'Contract', subject: 'Hi', blocks: [] }));
    await reads(workspaceTemplatesApi.publish(made.id));
    await reads(workspaceTemplatesApi.aiProviders());
  });

  it('sandboxes: the list, one made and renamed, its credentials, its messages', async () => {
    const list = readableRows(await reads(sandboxesApi.list()));
    const made = await reads(sandboxesApi.create({ name: 'Contract', projectLabel: 'Tests', color: '#22c55e' }));
    await reads(sandboxesApi.update(made.id, { name: 'Contract 2', projectLabel: 'Tests', color: '#22c55e' }));
    await reads(sandboxesApi.newCredentials(made.id));
    for (const s of list) {
      await reads(sandboxesApi.credentials(s.id));
      const rows = await reads(sandboxesApi.messages(s.id));
      await reads(sandboxesApi.messages(s.id, 'a'));
      if (rows[0]) await reads(sandboxesApi.message(s.id, rows[0].id));
    }
  });
});
