// The page side of the shell's bridge, run in a bare script context with a
// window that only keeps listeners: events that come before the page listens.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

// The page side alone; afterwards `bridge.answer(data)` plays a reply from
// the shell's script world to the call last sent.
function bridge() {
  const heardBy = [];
  const sent = [];
  const window = { addEventListener: (type, f) => type === 'message' && heardBy.push(f), postMessage: (m) => sent.push(m) };
  const context = vm.createContext({ window, setTimeout, console, URL, Element: class {} });
  vm.runInContext(readFileSync(new URL('./bridge-page.js', import.meta.url), 'utf8'), context);
  const shell = window.__OV_SHELL__;
  bridge.answer = (data) => heardBy.forEach((f) => f({ source: window, data: { ov: 'reply', id: sent.at(-1).id, ...data } }));
  return shell;
}

const heard = (shell, name) =>
  new Promise((done) => {
    const got = [];
    shell.listen(name, (m) => got.push(m.payload));
    setTimeout(() => done(got), 0);
  });

test('events before the first listener reach it, the newest of each name', async () => {
  const shell = bridge();
  for (let i = 0; i < 70; i++) shell.deliver('core-event', { type: 'messagesChanged', n: i });
  shell.deliver('open-url', 'mailto:ann@example.com');
  const changes = await heard(shell, 'core-event');
  assert.equal(changes.length, 64);
  assert.deepEqual([changes[0].n, changes.at(-1).n], [6, 69]);
  assert.deepEqual(await heard(shell, 'open-url'), ['mailto:ann@example.com']);
  // Kept once: a second listener hears only what comes after it.
  assert.deepEqual(await heard(shell, 'core-event'), []);
});

test('an answer read from its text, a refusal, raw bytes, and text that is no answer', async () => {
  const cases = [
    [{ text: '{"ok":{"rows":[{"id":"m1"}],"hasMore":false}}' }, { ok: { rows: [{ id: 'm1' }], hasMore: false } }],
    [{ text: '{"ok":null}' }, { ok: null }],
    [{ text: '{"err":{"code":"notFound","message":"No such message."}}' }, { err: { code: 'notFound', message: 'No such message.' } }],
    [{ ok: new ArrayBuffer(3) }, { ok: new ArrayBuffer(3) }],
    [{ err: 'the app is still starting' }, { err: 'the app is still starting' }],
    [{ text: '{"ok":[1,2' }, { err: "the shell's answer could not be read" }],
    [{ text: '[1,2]' }, { err: "the shell's answer could not be read" }],
  ];
  for (const [reply, want] of cases) {
    const shell = bridge();
    const settled = shell.invoke('mail', { method: 'list' }).then((ok) => ({ ok }), (err) => ({ err }));
    bridge.answer(reply);
    // Bytes compared by their length: the buffer is the one the reply held.
    const plain = (v) => JSON.parse(JSON.stringify(v, (k, x) => (x instanceof ArrayBuffer ? `bytes:${x.byteLength}` : x)));
    assert.deepEqual(plain(await settled), plain(want), JSON.stringify(reply));
  }
});
