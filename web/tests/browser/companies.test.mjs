// The companies pages against the development host and the stand-in's demo workspace: a company
// added and its enrichment followed from running to needs review on the stand-in's timer, the radar
// chart drawn from the stand-in's scores, the editor's fields and social rows with a field error
// that lands on its row after a row above it was removed, and a CSV import with a mapping change
// whose refused rows come back as a guarded CSV.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { atWorkspace, malformedAnswers, openAdaMailbox, screenshot, serviceControl, signInToWorkspace, startService, stopAll, until, workspaceOwner as owner } from './harness.mjs';

let context;
let service;
let page;


const atService = async (path, init) => (await atWorkspace(service, owner, path, init)).json();

const requests = async (method, pattern) => (await serviceControl(service, 'requests')).requests.filter((r) => r.method === method && pattern.test(r.path));

async function toCompanies() {
  await page.getByTestId('contacts-rail-companies').click();
  await page.getByTestId('contacts-switch-companies').click();
  await page.getByTestId('company-row').first().waitFor();
}

async function openCompany(id) {
  await toCompanies();
  const { domain } = await atService(`/companies/${id}`);
  // The list draws only the rows on screen, so the company is found by its domain first.
  await page.getByLabel('Search companies').fill(domain);
  await page.locator(`[data-testid="company-row"][data-company="${domain}"]`).click();
  await page.locator(`[data-testid="company-page"][data-company="${domain}"]`).waitFor();
}

before(async () => {
  service = await startService();
  ({ context, page } = await openAdaMailbox(service, { launchOptions: { acceptDownloads: true }, beforeLoad: (p) => p.setViewportSize({ width: 1500, height: 1000 }) }));
  await signInToWorkspace(page);
  await page.getByTestId('people-list').waitFor();
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('the companies pages', () => {
  it('lists the companies and filters them by status on the page', async () => {
    await toCompanies();
    const { items, total } = await atService('/companies');
    await until('every company', async () => (await page.getByTestId('companies-showing').innerText()) === `Showing ${total} of ${total} companies`);
    const drawn = await page.getByTestId('company-row').count();
    assert.ok(drawn > 0 && drawn <= total, `${drawn} rows drawn`);
    assert.match(await page.getByTestId('contacts-switch-companies').innerText(), new RegExp(`${total}$`));
    const before = (await requests('GET', /^\/v1\/companies$/)).length;
    await page.getByTestId('company-status-needs_review').click();
    const review = items.filter((c) => c.status === 'needs_review').length;
    await until('the needs-review rows', async () => (await page.getByTestId('companies-showing').innerText()) === `Showing ${review} of ${total} companies`);
    for (const status of await page.getByTestId('company-row').evaluateAll((els) => els.map((e) => e.dataset.company))) {
      assert.equal(items.find((c) => c.domain === status).status, 'needs_review');
    }
    assert.equal((await requests('GET', /^\/v1\/companies$/)).length, before, 'a status filter is worked out on the page');
    assert.match(page.url(), /status=needs_review/);
    await screenshot(page, 'companies-list-light');
    await page.getByTestId('company-status-all').click();
  });

  it('shows the search a link that changes only the query brings, and the one back brings again', async () => {
    await toCompanies();
    const follow = async (href) => {
      await page.evaluate((h) => {
        const a = Object.assign(document.createElement('a'), { href: h, textContent: 'go' });
        a.dataset.testid = 'query-link';
        document.querySelector('[data-testid="companies-list"]').prepend(a);
      }, href);
      await page.getByTestId('query-link').click();
      await page.getByTestId('query-link').evaluate((a) => a.remove());
    };
    const field = page.getByLabel('Search companies');
    const showing = () => page.getByTestId('companies-showing').innerText();
    const { items, total } = await atService('/companies');
    const { domain } = items[0];
    const found = (await atService(`/companies?q=${encodeURIComponent(domain)}`)).total;
    const shows = (n) => `Showing ${n} of ${n} ${n === 1 ? 'company' : 'companies'}`;
    await follow(`/contacts?tab=companies&cq=${encodeURIComponent(domain)}`);
    await until('the linked search', async () => (await field.inputValue()) === domain && (await showing()) === shows(found));
    await follow('/contacts?tab=companies');
    await until('every company', async () => (await field.inputValue()) === '' && (await showing()) === shows(total));
    await page.getByTestId('contacts-pane').dispatchEvent('mouseup', { button: 3 });
    await until('the search back again', async () => (await field.inputValue()) === domain && (await showing()) === shows(found));
    assert.match(page.url(), new RegExp(`cq=${domain.replace(/\./g, '\\.')}`), 'the field does not write its old text over the address');
    await follow('/contacts?tab=companies');
    await until('every company again', async () => (await showing()) === shows(total));
  });

  it('draws the rows a scroll brings into view, and only a window of them', async () => {
    await toCompanies();
    const { total } = await atService('/companies');
    const rows = page.getByTestId('companies-rows');
    const drawnIndexes = () => page.getByTestId('company-row').evaluateAll((els) => els.map((e) => Number(e.getAttribute('aria-rowindex'))));
    assert.ok((await drawnIndexes()).length < total, 'the list starts with only the rows in view drawn');
    // The scroller is the list's nearest scrolling ancestor; its foot brings the last company in.
    await rows.evaluate((el) => {
      let p = el.parentElement;
      while (p && !/(auto|scroll)/.test(getComputedStyle(p).overflowY)) p = p.parentElement;
      p.scrollTop = p.scrollHeight;
    });
    await until('the last company drawn', async () => (await drawnIndexes()).includes(total + 1));
    const drawn = await drawnIndexes();
    assert.ok(!drawn.includes(2), `the first company left the window: ${drawn}`);
    assert.deepEqual(drawn, drawn.toSorted((a, b) => a - b).map((_, i) => drawn[0] + i), 'the drawn rows are one run');
    const box = await rows.boundingBox();
    assert.ok(Math.abs(box.height - total * 52) <= 1, `the spacers keep the list ${total} rows tall: ${box.height}`);
  });

  it('adds a company and follows its enrichment from running to needs review', async () => {
    await serviceControl(service, 'workspace-ai', { enrichMs: 4000 });
    await toCompanies();
    await page.getByTestId('add-company').click();
    await page.getByTestId('add-company-submit').click();
    assert.equal(await page.getByText('Enter a website like northwind.example').count(), 1);
    await page.getByTestId('add-company-website').fill('https://www.freshfields-bakery.example/');
    await page.getByTestId('add-company-name').fill('Freshfields Bakery');
    for (let i = 0; i < 9; i++) await page.getByTestId('add-source').click();
    assert.equal(await page.getByTestId('add-source').count(), 0, 'no tenth source');
    // A source row just added has the focus, so what is typed next goes into it.
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'add-source-8');
    await page.getByTestId('add-source-0').fill('https://en.wikipedia.org/wiki/Freshfields');
    await page.getByTestId('add-company-submit').click();

    const pageRoot = page.locator('[data-testid="company-page"][data-company="freshfields-bakery.example"]');
    await pageRoot.waitFor();
    await until('the run shows', async () => (await page.getByTestId('company-status').innerText()) === 'enriching');
    assert.match(await page.getByTestId('company-sub').innerText(), /^Reading freshfields-bakery\.example…$/);
    await page.locator('[data-testid="company-enrich-activity"], [data-testid="company-enrich-steps"]').first().waitFor();
    await screenshot(page, 'company-enriching-light');
    await until('needs review', async () => (await page.getByTestId('company-status').innerText()) === 'needs review', 20_000);
    assert.match(await page.getByTestId('company-enrich-summary').innerText(), /^Enriched by Claude · \d+ fields filled/);
    assert.equal(await page.getByTestId('company-enrich-activity').count(), 0);

    const { items } = await atService('/companies?q=freshfields');
    assert.equal(items.length, 1);
    const stored = await atService(`/companies/${items[0].id}`);
    assert.deepEqual(stored.researchSources, ['https://en.wikipedia.org/wiki/Freshfields']);
    // The page polls once an answer is in, so its reads of this company come one by one, about a second apart.
    const polls = await requests('GET', new RegExp(`^/v1/companies/${items[0].id}$`));
    assert.ok(polls.length >= 3 && polls.length <= 8, `${polls.length} reads while the run lasted`);
    await serviceControl(service, 'workspace-ai', { enrichMs: 6000 });
  });

  it('draws the radar chart from the stand-in’s scores', async () => {
    await openCompany('co-03');
    const { name, categories } = await atService('/companies/co-03');
    const card = page.getByTestId('company-categories');
    await card.getByTestId('company-categories-radar-wide-area').waitFor();
    const titles = await card.getByTestId('company-categories-radar-wide').locator('circle > title').allTextContents();
    const labels = ['Software & SaaS', 'E-commerce & Retail', 'Agency & Services', 'Manufacturing & Hardware', 'Finance & Insurance', 'Health & Care', 'Education & Public sector', 'Media & Marketing'];
    const ids = ['software', 'ecommerce', 'services', 'manufacturing', 'finance', 'health', 'education', 'media'];
    assert.deepEqual(titles, ids.map((id, i) => `${labels[i]}: ${categories.scores[id] ?? 0}`));
    const ranked = Object.entries(categories.scores).filter(([, v]) => v > 0).sort((a, b) => b[1] - a[1] || ids.indexOf(a[0]) - ids.indexOf(b[0]));
    assert.deepEqual(await card.getByTestId('company-category-chip').evaluateAll((els) => els.map((e) => e.dataset.category)), ranked.slice(0, 3).map(([id]) => id));
    const label = await card.getByTestId('company-categories-radar').getAttribute('aria-label');
    assert.equal(label, `${name} on the what-they-do categories: ${ranked.map(([id, v]) => `${labels[ids.indexOf(id)]} ${v} of 100`).join(', ')}.`);
    // The top axis' dot sits at the hub plus its share of the rest of the radius, straight above the centre.
    const top = await card.getByTestId('company-categories-radar-wide').locator('circle[r="4"]').first().getAttribute('cy');
    const v = Math.min(1, (categories.scores.software ?? 0) / 100);
    assert.equal(Number(top), Math.round((165 - 118 * (0.16 + 0.84 * v)) * 10) / 10);
    await screenshot(page, 'company-page-light');
  });

  it('shows the research cards and edits the research sources, at most nine of them', async () => {
    let withResearch = null;
    for (const id of ['co-01', 'co-06', 'co-11', 'co-16', 'co-21', 'co-26', 'co-31']) {
      const c = await atService(`/companies/${id}`);
      if (c.research) {
        withResearch = c;
        break;
      }
    }
    assert.ok(withResearch, 'a seeded company with research');
    await openCompany(withResearch.id);
    assert.match(await page.getByTestId('research-financials').innerText(), /Turnover · 2024\s+2\.4 m GBP/);
    assert.equal(await page.getByTestId('research-country').innerText(), `${withResearch.research.company.country.name} (From the website's address)`);
    const key = page.getByTestId('company-key-contact');
    assert.match(await key.innerText(), /Sam Reyes/);
    assert.match(await key.innerText(), /Company pattern/);

    await page.getByTestId('research-sources-edit').click();
    await page.getByTestId('research-source-0').fill('  https://en.wikipedia.org/wiki/Example  ');
    for (let i = 1; i < 9; i++) await page.getByTestId('research-source-add').click();
    assert.equal(await page.getByTestId('research-source-add').count(), 0, 'no tenth source, as when the company was added');
    await page.locator('#research-country').selectOption('GB');
    await page.getByTestId('research-sources-save').click();
    await until('the saved sources', async () => (await page.getByTestId('research-sources-edit').count()) === 1);
    assert.equal(await page.getByTestId('research-country').innerText(), 'United Kingdom');
    const saved = await atService(`/companies/${withResearch.id}`);
    assert.deepEqual(saved.researchSources, ['https://en.wikipedia.org/wiki/Example']);
    assert.equal(saved.researchCountry, 'GB');

    await key.getByTestId('key-contact-add').click();
    await until('the new contact', async () => /is now a contact\.$/.test(await key.getByTestId('key-contact-note').innerText().catch(() => '')));
  });

  it('saves fields and social links, with a field error on its row after a row above was removed', async () => {
    const { items } = await atService('/companies');
    const withLink = items.find((c) => c.socialLinks.length === 1 && c.enrichState !== 'running');
    await openCompany(withLink.id);
    await page.getByTestId('company-edit').click();
    await page.getByTestId('company-editor').waitFor();
    await page.getByTestId('company-edit-what').fill('Bakes sourdough for cafés across the city.');
    await page.getByTestId('company-social-add').click();
    await page.getByTestId('company-social-add').click();
    // The page's social card names its rows the same way; these are the editor's.
    const rows = page.getByTestId('company-editor').getByTestId('company-social-row');
    assert.equal(await rows.count(), 3);
    await page.getByTestId('company-social-url-2').fill('http://www.instagram.com/cozyco');
    // The first row goes; the blank second one is never sent, so the refused profile is sent first.
    await page.getByTestId('company-social-remove-0').click();
    await page.getByTestId('company-editor-save').click();
    await until('the field error', async () => (await page.getByTestId('company-social-error').count()) === 1);
    assert.equal(await rows.nth(1).getByTestId('company-social-error').innerText(), 'must be an https:// address');
    assert.equal(await rows.nth(0).getByTestId('company-social-error').count(), 0);
    await screenshot(page, 'company-editor-error-light');

    await page.getByTestId('company-social-url-1').fill('https://www.instagram.com/cozyco');
    await page.getByTestId('company-editor-save').click();
    await until('the drawer closes', async () => (await page.getByTestId('company-editor').count()) === 0);
    assert.equal(await page.getByTestId('company-what').innerText(), 'Bakes sourdough for cafés across the city.');
    const saved = await atService(`/companies/${withLink.id}`);
    assert.equal(saved.what, 'Bakes sourdough for cafés across the city.');
    assert.deepEqual(saved.socialLinks.map((s) => s.url), ['https://www.instagram.com/cozyco']);
  });

  it('asks before an edited profile closes on its ✕ or a click outside, with Keep editing the default', async () => {
    const { items } = await atService('/companies');
    const target = items.find((c) => c.enrichState !== 'running' && c.city);
    await openCompany(target.id);
    await page.getByTestId('company-edit').click();
    const editor = page.getByTestId('company-editor');
    await editor.waitFor();
    await page.getByTestId('company-edit-city').fill('Leeds');
    const asked = page.getByTestId('discard-changes');
    const close = page.getByRole('button', { name: 'Close drawer' });
    await close.click();
    await asked.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'discard-changes-keep');
    await screenshot(page, 'company-editor-discard-light');
    await page.keyboard.press('Escape');
    await until('kept editing', async () => (await asked.count()) === 0);
    assert.equal(await page.getByTestId('company-edit-city').inputValue(), 'Leeds');
    await page.mouse.click(20, 400);
    await asked.waitFor();
    await page.getByTestId('discard-changes-keep').click();
    assert.equal(await editor.count(), 1);
    // Escape in a field asks too, and a second Escape keeps editing.
    await page.getByTestId('company-edit-city').press('Escape');
    await asked.waitFor();
    await page.keyboard.press('Escape');
    await until('kept editing after Escape', async () => (await asked.count()) === 0);
    assert.equal(await editor.count(), 1);
    await close.click();
    await asked.waitFor();
    await page.getByTestId('discard-changes-discard').click();
    await until('the drawer closes', async () => (await editor.count()) === 0);
    assert.equal((await atService(`/companies/${target.id}`)).city, target.city);
    // With nothing typed, the ✕ closes at once.
    await page.getByTestId('company-edit').click();
    await editor.waitFor();
    await close.click();
    await until('closed at once', async () => (await editor.count()) === 0);
    assert.equal(await asked.count(), 0);
  });

  it('imports a CSV with a mapping change and downloads the refused rows, guarded', async () => {
    await toCompanies();
    await page.getByTestId('companies-import-button').click();
    const csv = 'website,name,city,notes\nnewcorner.example,New Corner,Paris,Family run\n=HYPERLINK("http://evil.example"),Bad row,Lyon,x\nnorthwind.example,Northwind,,\n';
    const before = (await requests('POST', /^\/v1\/companies\/import\/preview$/)).length;
    await page.getByTestId('companies-import-file').setInputFiles({ name: 'companies.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await page.getByTestId('companies-import-mapping').waitFor();
    assert.equal(await page.getByTestId('companies-import-counts').innerText(), '1 new · 1 already here · 1 row will be refused');
    await page.getByLabel('Import "notes" as').selectOption('custom');
    assert.equal(await page.getByTestId('companies-import-custom-3').inputValue(), 'notes');
    await page.getByTestId('companies-import-custom-3').fill('');
    assert.equal(await page.getByRole('alert').filter({ hasText: /\S/ }).innerText(), 'Name each custom field.');
    assert.equal(await page.getByTestId('companies-import-submit').isDisabled(), true);
    await page.getByTestId('companies-import-custom-3').fill('Notes');
    await until('the re-preview', async () => (await requests('POST', /^\/v1\/companies\/import\/preview$/)).length === before + 2);
    await page.getByTestId('companies-import-submit').click();
    await page.getByTestId('companies-import-result').waitFor();
    assert.equal(await page.getByTestId('companies-import-result').innerText(), 'Imported 1 company · updated 0 · skipped 1 (already here) · 1 row refused');

    await page.getByText('Show the 1 refused row and why').click();
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('companies-import-refused-download').click()]);
    assert.equal(download.suggestedFilename(), 'refused-companies.csv');
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    const lines = Buffer.concat(chunks).toString('utf8').split('\n');
    assert.equal(lines[0], 'line,website,reason');
    assert.equal(lines[1], "3,'=HYPERLINK(http://evil.example),Not a website");
    await page.getByTestId('companies-import-done').click();

    const { items } = await atService('/companies?q=newcorner');
    const made = await atService(`/companies/${items[0].id}`);
    assert.deepEqual(made.customFields, [{ key: 'Notes', value: 'Family run' }]);
    await until('the list reloads', async () => (await page.locator('[data-testid="company-row"][data-company="newcorner.example"]').count()) === 1);
  });
});

describe('the Companies tab count', () => {
  it('lists the matches of a search for "total", and the tab count stays that of every company', async () => {
    await atService('/companies', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ website: 'https://total-care.example', enrich: false }) });
    const { total } = await atService('/companies');
    const found = (await atService('/companies?q=total')).total;
    assert.ok(found > 0 && found < total, `${found} of ${total}`);
    const shows = (n) => `Showing ${n} of ${n} ${n === 1 ? 'company' : 'companies'}`;
    // The company was added behind the page's back: the list is read afresh.
    await page.getByTestId('contacts-rail-agent').click();
    await toCompanies();
    await until('every company', async () => (await page.getByTestId('companies-showing').innerText()) === shows(total));
    await page.getByLabel('Search companies').fill('total');
    await until('the search', async () => (await page.getByTestId('companies-showing').innerText()) === shows(found));
    // Away and back to People: the count is drawn from what the page keeps while it is asked again, held here.
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'GET', path: '/companies', delayMs: 3000, times: 5 });
    try {
      await page.getByTestId('contacts-rail-agent').click();
      await page.getByTestId('contacts-rail-people').click();
      const count = page.getByTestId('contacts-switch-companies');
      await count.waitFor();
      await until('the count of every company', async () => new RegExp(`${total}$`).test(await count.innerText()), 2000);
    } finally {
      await serviceControl(service, 'workspace-clear-faults', { email: owner.email });
    }
  });
});

describe('the workspace answers of this suite', () => {
  it('every one fits the schema the page checks it against', () => {
    assert.deepEqual(malformedAnswers, []);
  });
});
