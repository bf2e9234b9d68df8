// The AI bridge stand-in as the pages meet it: over loopback HTTP, from a
// child process started the way a test or the demo starts it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

const script = fileURLToPath(new URL('./ai-bridge-standin.mjs', import.meta.url));
const children = [];
after(() => children.forEach((c) => c.kill('SIGTERM')));

async function start(...extra) {
  const child = spawn(process.execPath, [script, '--port', '0', '--gap-ms', '80', ...extra], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  children.push(child);
  const [line] = await once(child.stdout, 'data');
  const base = `http://127.0.0.1:${String(line).trim()}`;
  const call = async (method, path, body, headers = {}) => {
    const res = await fetch(base + path, {
      method,
      headers: body ? { 'Content-Type': 'application/json', ...headers } : headers,
      body: body ? JSON.stringify(body) : undefined,
    });
    return { status: res.status, body: await res.json() };
  };
  return { base, call };
}

test('pairing, version and providers follow the knobs', async () => {
  const { call } = await start('--version', '12', '--providers', 'claude');
  assert.deepEqual((await call('GET', '/ping')).body, { version: 12, paired: false });
  assert.equal((await call('GET', '/providers')).status, 403);
  const paired = await call('POST', '/pair');
  assert.equal(paired.status, 200);
  assert.equal((await call('GET', '/ping')).body.paired, true);
  const { body } = await call('GET', '/providers');
  assert.deepEqual(body.bridge, { version: 12, machine: 'standin-laptop' });
  assert.deepEqual(
    body.providers.map((p) => [p.id, p.installed]),
    [
      ['claude', true],
      ['codex', false],
    ],
  );
  assert.equal((await call('POST', '/opening-line', { provider: 'codex', facts: {} })).body.error.code, 'provider_missing');
  const line = await call('POST', '/opening-line', { provider: 'claude', model: '', facts: { company: { name: 'Acme' } }, avoid: [] });
  assert.equal(line.body.provider, 'claude');
  assert.equal(line.body.model, 'claude-sonnet');
  assert.match(line.body.line, /Acme/);

  // A refusal, then a pairing held until the terminal answers.
  await call('POST', '/__control/knobs', { paired: false, pair: 'no' });
  assert.deepEqual((await call('POST', '/pair')).body.error.code, 'denied');
  await call('POST', '/__control/knobs', { pair: 'wait' });
  const held = call('POST', '/pair');
  let answered = 0;
  for (let i = 0; i < 50 && answered === 0; i++) {
    await new Promise((r) => setTimeout(r, 20));
    answered = (await call('POST', '/__control/answer', { answer: 'yes' })).body.answered;
  }
  assert.equal(answered, 1);
  assert.equal((await held).status, 200);
  assert.equal((await call('POST', '/__control/knobs', {}, { Origin: 'http://evil.example' })).status, 403);
});

test('assist answers arrive line by line and end with the result', async () => {
  const { base, call } = await start('--paired');
  for (const path of ['/email-assist', '/company-assist']) {
    const res = await fetch(base + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Origin: 'http://127.0.0.1:5173' },
      body: JSON.stringify({ provider: 'claude', message: 'Write it', history: [], context: {} }),
    });
    assert.equal(res.headers.get('access-control-allow-origin'), 'http://127.0.0.1:5173');
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    const pieces = [];
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      pieces.push(decoder.decode(value));
    }
    assert.ok(pieces.length >= 3, `${path}: ${pieces.length} pieces`);
    assert.ok(!pieces[0].includes('"result"'));
    const lines = pieces.join('').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    assert.equal(lines[0].type, 'status');
    assert.equal(lines.at(-1).type, 'result');
    assert.equal(lines.at(-1).model, 'claude-sonnet');
  }
  assert.equal((await call('POST', '/email-assist', { provider: 'claude', message: ' ' })).status, 400);
  const seen = (await call('GET', '/__control/requests')).body.requests.map((r) => r.path);
  assert.deepEqual(seen.slice(0, 2), ['/email-assist', '/company-assist']);
});
