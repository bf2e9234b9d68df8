// The shipped studio script keeps the mail program's child-process contract:
// its address on the first line of its output, one copy per user ("already
// running" and exit 1 for a second), a page for its own address only, and a
// clean end on SIGTERM or at the end of its input that frees the lock.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import http from 'node:http';

const script = join(dirname(fileURLToPath(import.meta.url)), 'ornevo-agents.js');
const runtime = mkdtempSync(join(tmpdir(), 'ov-agents-test-'));
after(() => rmSync(runtime, { recursive: true, force: true }));

function run() {
  const child = spawn(process.execPath, [script, '--no-open'], { env: { ...process.env, XDG_RUNTIME_DIR: runtime } });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const firstLine = new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve));
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal, err })));
  return { child, firstLine, ended };
}

function get(url, host) {
  return new Promise((resolve, reject) => {
    const u = new URL(url);
    http.get({ host: '127.0.0.1', port: u.port, path: u.pathname, headers: host ? { host } : {} }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, csp: res.headers['content-security-policy'], body }));
    }).on('error', reject);
  });
}

test('one copy serves its page; a second says it is already running', async () => {
  const first = run();
  const address = await first.firstLine;
  assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/$/);

  const page = await get(address);
  assert.equal(page.status, 200);
  assert.match(page.csp, /default-src 'none'; script-src 'nonce-/);
  assert.match(page.csp, /; font-src data:;/, 'the mail window lays its own fonts over the page as data');
  for (const route of ['#/', '#/new', '#/approvals']) assert.ok(page.body.includes(`"${route}"`), route);
  assert.equal((await get(address, 'studio.example:80')).status, 421);
  assert.equal((await get(address + 'other')).status, 404);

  const second = await run().ended;
  assert.equal(second.code, 1);
  assert.match(second.err, /already running/);

  first.child.kill('SIGTERM');
  assert.deepEqual(await first.ended, { code: 0, signal: null, err: '' });
  assert.deepEqual(readdirSync(runtime), [], 'the lock is freed');

  // A lock left behind by a copy that was killed outright is taken over.
  const killed = run();
  await killed.firstLine;
  killed.child.kill('SIGKILL');
  await killed.ended;
  const next = run();
  assert.match(await next.firstLine, /^http:\/\/127\.0\.0\.1:/);
  next.child.kill('SIGTERM');
  assert.equal((await next.ended).code, 0);
});

test('a copy the mail program started ends when its input closes, as when the program died', async () => {
  const child = run();
  await child.firstLine;
  child.child.stdin.end();
  assert.deepEqual(await child.ended, { code: 0, signal: null, err: '' });
  assert.deepEqual(readdirSync(runtime), [], 'the lock is freed');
});
