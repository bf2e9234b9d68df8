// What a person sees first: onboarding on a new data folder, then sign-in, then
// the main frame once an address is signed in; the light and dark themes; the
// page's network use and its content security policy.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { call, launch, recordingPage, screenshot, serviceControl, startAdaHost, startDevhost, startService, stopAll } from './harness.mjs';

let service;
let context;
after(async () => {
  await context?.close();
  stopAll();
});
before(async () => {
  service = await startService();
  context = await launch();
});

function onlyDevhost(requests, origin) {
  const outside = requests.filter((u) => !u.startsWith(`${origin}/`) && !u.startsWith('data:') && !u.startsWith('blob:'));
  assert.deepEqual(outside, [], 'the page made requests outside the development host');
}

describe('a new data folder', () => {
  it('shows onboarding, then sign-in, and remembers that onboarding is done', async () => {
    const host = await startDevhost(service);
    const { page, requests } = await recordingPage(context);
    await page.goto(host.sessionUrl);
    await page.getByTestId('onboarding').waitFor();
    const csp = await (await page.request.get(`${host.origin}/`)).headers()['content-security-policy'];
    assert.match(csp, /script-src 'self'/);
    assert.equal(csp.split('; ').length, 9);
    await screenshot(page, 'onboarding-light');
    for (let i = 0; i < 3; i++) await page.getByTestId('onboarding-next').click();
    assert.equal(await page.getByTestId('onboarding-skip').count(), 0, 'the last slide has no Skip');
    await screenshot(page, 'onboarding-last-light');
    await page.getByTestId('onboarding-next').click();
    await page.getByTestId('signin-screen').waitFor();
    await screenshot(page, 'signin-light');

    await page.reload();
    await page.getByTestId('signin-screen').waitFor();
    assert.equal(await page.getByTestId('onboarding').count(), 0);

    // A refused call reaches the screen as the engine's own message.
    await page.locator('#ov-address').fill('nobody@acme.example');
    await page.locator('#ov-password').fill('wrong');
    await page.getByTestId('signin-submit').click();
    const alert = page.locator('[role=alert]:not([data-testid=flash-alert])');
    await alert.waitFor();
    const answer = await call(page, 'signInAny', { email: 'nobody@acme.example', password: 'wrong', askPassword: false });
    assert.ok(answer.err, 'the engine refuses a wrong password');
    assert.equal((await alert.textContent()).trim(), answer.err.message);
    assert.equal(await page.locator('#ov-password').inputValue(), '', 'a failed password step empties the password');
    await screenshot(page, 'signin-refused-light');

    onlyDevhost(requests, host.origin);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    host.child.kill('SIGTERM');
  });
});

describe('a signed-in address', () => {
  it('shows the main frame in light and dark', async () => {
    const host = await startAdaHost(service);
    const { page, requests } = await recordingPage(context);
    await page.goto(host.sessionUrl);
    await page.getByTestId('main-frame').waitFor();
    await page.getByTestId('rail-account').getByText('ada@acme.example').waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
    await screenshot(page, 'main-light');

    assert.ok((await call(page, 'setSetting', { key: 'theme', value: 'dark' })).ok !== undefined);
    await page.reload();
    await page.getByTestId('main-frame').waitFor();
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, 'rgb(13, 15, 18)');
    await screenshot(page, 'main-dark');

    // Tabs that come later show an empty pane; the tab bar switches.
    await page.getByTestId('tab-files').click();
    await page.getByTestId('files-pane').waitFor();
    await page.getByTestId('tab-mail').click();
    await page.getByTestId('mail-list').waitFor();

    onlyDevhost(requests, host.origin);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    await call(page, 'setSetting', { key: 'theme', value: 'system' });
    host.child.kill('SIGTERM');
  });
});

describe('the development host', () => {
  it('refuses pages of other origins and requests without its token', async () => {
    const host = await startDevhost(service);
    const body = JSON.stringify({ method: 'accounts', args: {} });
    const headers = { 'content-type': 'application/json' };
    const noCookie = await fetch(`${host.origin}/call`, { method: 'POST', headers: { ...headers, origin: host.origin }, body });
    assert.equal(noCookie.status, 401);
    const token = new URL(host.sessionUrl).searchParams.get('token');
    const cookie = `ov_devhost=${token}`;
    const evil = await fetch(`${host.origin}/call`, { method: 'POST', headers: { ...headers, cookie, origin: 'http://evil.example' }, body });
    assert.equal(evil.status, 403);
    const rebound = await new Promise((done, fail) => {
      const url = new URL(host.origin);
      const req = request({ host: '127.0.0.1', port: url.port, path: '/call', method: 'POST', headers: { ...headers, cookie, origin: host.origin, host: `evil.example:${url.port}` } }, (res) => {
        res.resume();
        done(res.statusCode);
      });
      req.on('error', fail);
      req.end(body);
    });
    assert.equal(rebound, 421);
    const good = await fetch(`${host.origin}/call`, { method: 'POST', headers: { ...headers, cookie, origin: host.origin }, body });
    assert.equal(good.status, 200);
    assert.deepEqual(await good.json(), { ok: [] });
    const wrongToken = await fetch(`${host.origin}/session?token=nope`, { redirect: 'manual' });
    assert.equal(wrongToken.status, 403);
    host.child.kill('SIGTERM');
  });

  it('answers other calls while one waits on the service, each as it is, never compressed', async () => {
    const host = await startAdaHost(service);
    const token = new URL(host.sessionUrl).searchParams.get('token');
    const headers = { 'content-type': 'application/json', cookie: `ov_devhost=${token}`, origin: host.origin, 'accept-encoding': 'br, gzip, deflate' };
    const post = (method, args) => fetch(`${host.origin}/call`, { method: 'POST', headers, body: JSON.stringify({ method, args }) });
    const accountId = (await (await post('accounts', {})).json()).ok[0].id;

    // A route nothing in the background asks for: the host's own sync of the
    // folders must not take the slow answer first.
    await serviceControl(service, 'script', { method: 'GET', path: '/v1/mailbox/files', delayMs: 3000, body: {} });
    const order = [];
    const slow = post('filesList', { accountId }).then(() => order.push('filesList'));
    await new Promise((r) => setTimeout(r, 200));
    const quick = await post('list', { query: { accountId: null, folder: 'inbox', filter: 'all', label: null, limit: 500 } });
    order.push('list');
    assert.equal(quick.headers.get('content-encoding'), null);
    assert.ok(Array.isArray((await quick.json()).ok.rows));
    const page = await fetch(`${host.origin}/`, { headers: { 'accept-encoding': 'br, gzip' } });
    assert.equal(page.headers.get('content-encoding'), null);
    assert.match(await page.text(), /<div id="root">/);
    await slow;
    assert.deepEqual(order, ['list', 'filesList'], 'the list waited for the slow call');
    host.child.kill('SIGTERM');
  });
});
