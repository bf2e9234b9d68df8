// Runs the real pieces for a browser test: the stand-in service, the
// development host over a fresh encrypted data folder, and Debian's chromium
// (never a downloaded browser) with a fresh profile. Everything binds loopback
// ports chosen by the system.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const webDir = resolve(here, '../..');
export const repoDir = resolve(webDir, '..');
export const buildDir = resolve(process.env.OV_BUILD_DIR ?? join(repoDir, 'build'));
export const screenDir = resolve(process.env.OV_SCREEN_DIR ?? join(buildDir, 'web-screens'));

const children = new Set();
const temps = new Set();

export function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  temps.add(dir);
  return dir;
}

function firstLine(child, what) {
  return new Promise((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout });
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    lines.once('line', (line) => resolveLine(line.trim()));
    child.once('exit', (code) => reject(new Error(`${what} ended (${code}) before it was ready: ${err}`)));
  });
}

function start(command, args, env, what) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.add(child);
  child.once('exit', () => children.delete(child));
  return { child, ready: firstLine(child, what) };
}

/**
 * The stand-in of the local AI bridge on an ephemeral loopback port; `args` are
 * its knobs ("--pair", "no", …). Its controls answer at `control(path, body)`.
 */
export async function startAiBridge(args = []) {
  const script = join(repoDir, 'tools/ai-bridge-standin/ai-bridge-standin.mjs');
  const { child, ready } = start(process.execPath, [script, '--port', '0', ...args], {}, 'the AI bridge stand-in');
  const port = Number(await ready);
  const address = `http://127.0.0.1:${port}`;
  const control = async (path, body) => {
    const response = await fetch(`${address}/__control/${path}`, body === undefined ? {} : { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    return response.json();
  };
  return { child, port, address, control };
}

/** The stand-in over the demo world, or over the seed file given. */
export async function startService({ seed } = {}) {
  // Controls of the stand-in need this token (and no Origin, so never from the page).
  const controlToken = randomBytes(16).toString('hex');
  const { child, ready } = start(join(buildDir, 'tools/fake-service/fake-service'), ['--port', '0', '--seed', seed ?? join(repoDir, 'tools/fake-service/demo-world.json'), '--control-token', controlToken], {}, 'the stand-in service');
  const port = Number((await ready).match(/\d+/)[0]);
  return { child, port, apiBase: `http://127.0.0.1:${port}/v1`, controlToken };
}

/** Runs one of the stand-in's test controls ("deliver", "state", ...). */
export async function serviceControl(service, name, body) {
  const response = await fetch(`http://127.0.0.1:${service.port}/__control/${name}`, {
    method: name === 'state' ? 'GET' : 'POST',
    headers: { 'content-type': 'application/json', 'x-control-token': service.controlToken },
    body: name === 'state' ? undefined : JSON.stringify(body ?? {}),
  });
  if (!response.ok) throw new Error(`the stand-in refused the control ${name}: ${response.status}`);
  return response.json();
}

/** A LoginResponse of the stand-in for one of its demo mailboxes. */
export async function signInAtService(service, address, password) {
  const response = await fetch(`${service.apiBase}/mailbox-auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ address, password, device: { name: 'browser test', platform: 'linux' } }),
  });
  if (!response.ok) throw new Error(`the stand-in refused the sign-in: ${response.status} ${await response.text()}`);
  return response.text();
}

/** The demo workspace's owner, as the engine's and the stand-in's workspace sign-ins take it. */
export const workspaceOwner = { email: 'owner@acme.example', password: 'demo-password-owner' };

/**
 * The stand-in's own answer to a workspace call, made as `member` (signed in afresh for it), so a
 * test can check what the service holds without going through the page. A failed call fails the test.
 */
export async function atWorkspace(service, member, path, init = {}) {
  const login = await fetch(`${service.apiBase}/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: member.email, password: member.password }),
  });
  const { token } = await login.json();
  const response = await fetch(`${service.apiBase}${path}`, { ...init, headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json', ...(init.headers ?? {}) } });
  assert.ok(response.ok, `${path}: ${response.status}`);
  return response;
}

/** A fresh data folder and database key for the development host (or a seeder run before it). */
export function newDataFolder() {
  const root = tempDir('ov-devhost-');
  const key = randomBytes(32).toString('hex');
  const keyFile = join(root, 'key');
  writeFileSync(keyFile, key, { mode: 0o600 });
  mkdirSync(join(root, 'data'), { recursive: true });
  return { root, data: join(root, 'data'), key, keyFile };
}

export async function startDevhost(service, { session, web, folder } = {}) {
  const { root: data, keyFile } = folder ?? newDataFolder();
  const args = ['--data-dir', join(data, 'data'), '--key-file', keyFile, '--port', '0', '--web', web ?? join(webDir, 'dist')];
  if (session) {
    const file = join(data, 'session.json');
    writeFileSync(file, session, { mode: 0o600 });
    args.push('--adopt-session', file);
  }
  const { child, ready } = start(join(buildDir, 'tools/devhost/devhost'), args, { OV_API_BASE: service.apiBase, OV_LOG: 'warn' }, 'the development host');
  const sessionUrl = await ready;
  const origin = new URL(sessionUrl).origin;
  return { child, origin, sessionUrl };
}

/** A development host over a fresh session of Ada's demo mailbox; `options` go to `startDevhost`. */
export async function startAdaHost(service, options = {}) {
  const session = await signInAtService(service, 'ada@acme.example', 'demo-password-ada');
  return startDevhost(service, { ...options, session });
}

/** Debian's chromium with a fresh profile; `options` adds context options (a `timezoneId`, say). */
export async function launch(options = {}) {
  const profile = tempDir('ov-chromium-');
  // The caller's options over the defaults: a viewport asked for is the one the page gets.
  const context = await chromium.launchPersistentContext(profile, {
    viewport: { width: 1280, height: 800 },
    ...options,
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return context;
}

/**
 * One chromium for all the tests of a suite: launched before them, closed after them with everything
 * else the suite started. Answers the browser's context (undefined before the suite starts).
 */
export function suiteBrowser(options) {
  let context;
  before(async () => {
    context = await launch(options);
  });
  after(async () => {
    await context?.close();
    stopAll();
  });
  return () => context;
}

/**
 * The workspace answers that failed their schema on any recording page, as the page's client logs
 * them: a suite of the Contacts pages ends by asserting there were none.
 */
export const malformedAnswers = [];

/** A page that records every request, every policy violation and every malformed workspace answer. */
export async function recordingPage(context) {
  const page = context.pages()[0] ?? (await context.newPage());
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => {
    if (m.type() === 'error' && m.text().includes('[workspace] malformed answer')) malformedAnswers.push(m.text());
  });
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  return { page, requests };
}

/**
 * Ada's demo mailbox in a fresh chromium: signed in at the stand-in, adopted by a new development
 * host and opened on a recording page until the mail list shows. `launchOptions` go to `launch`;
 * `beforeLoad(page)` runs ahead of the first load (init scripts, a page size). The browser is closed
 * again when any step fails, so a failed set-up leaves nothing running.
 */
export async function openAdaMailbox(service, { launchOptions, beforeLoad } = {}) {
  const session = await signInAtService(service, 'ada@acme.example', 'demo-password-ada');
  const host = await startDevhost(service, { session });
  const context = await launch(launchOptions);
  try {
    const { page, requests } = await recordingPage(context);
    await beforeLoad?.(page);
    await page.goto(host.sessionUrl);
    await page.getByTestId('mail-list').waitFor();
    return { session, host, context, page, requests };
  } catch (e) {
    await context.close();
    throw e;
  }
}

/** Opens the Contacts tab and signs the engine in to the workspace as `member`. */
export async function signInToWorkspace(page, member = workspaceOwner) {
  await page.getByTestId('tab-contacts').click();
  const signed = await call(page, 'signInAny', member);
  assert.ok(signed.ok, JSON.stringify(signed));
}

/**
 * Saves a screenshot of the page. A "-light" shot of a page that follows the
 * system's colour preference is taken again in dark ("-dark"), and the page is
 * put back in light.
 */
export async function screenshot(page, name) {
  mkdirSync(screenDir, { recursive: true });
  await page.screenshot({ path: join(screenDir, `${name}.png`) });
  if (!name.endsWith('-light')) return;
  const dark = () => page.evaluate(() => new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(document.documentElement.classList.contains('dark'))))));
  await page.emulateMedia({ colorScheme: 'dark' });
  try {
    if (await dark()) await page.screenshot({ path: join(screenDir, `${name.slice(0, -'-light'.length)}-dark.png`) });
  } finally {
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
  }
}

export async function call(page, method, args = {}) {
  return page.evaluate(async ([m, a]) => {
    const r = await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ method: m, args: a }) });
    return r.json();
  }, [method, args]);
}

/** Polls check every 150 ms until it answers a truthy value; throws after ms. */
const keyCodes = { Enter: 13, Escape: 27, Tab: 9, ' ': 32 };
/**
 * Presses `keys` one after the other with no gap: every key event is handed to the browser at once,
 * none waits for the page to have handled the one before, as when a person saves and closes in one
 * move. With the page slowed (`throttled`), the later keys land before it draws what the first did.
 */
export async function pressTogether(page, keys) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const events = keys.flatMap((key) => {
      const code = keyCodes[key];
      const base = { key, code: key === ' ' ? 'Space' : key, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code };
      return [{ type: 'keyDown', ...base, ...(key === 'Enter' ? { text: '\r' } : {}) }, { type: 'keyUp', ...base }];
    });
    await Promise.all(events.map((e) => cdp.send('Input.dispatchKeyEvent', e)));
  } finally {
    await cdp.detach();
  }
}

/**
 * Runs `act` with the page's CPU slowed `rate` times (CDP), so keys pressed one after the other land
 * before the page has drawn what the first one did: a test then cannot pass only because a render
 * came between two keys.
 */
export async function throttled(page, rate, act) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  try {
    return await act();
  } finally {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await cdp.detach();
  }
}

export async function until(what, check, ms = 30_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

export function stopAll() {
  for (const child of children) child.kill('SIGTERM');
  for (const dir of temps) rmSync(dir, { recursive: true, force: true });
}
