// The page side of the shell's bridge, run in a bare script context with a
// window that only keeps listeners: events that come before the page listens.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

function bridge() {
  const window = { addEventListener() {}, postMessage() {} };
  const context = vm.createContext({ window, setTimeout, console, URL, Element: class {} });
  vm.runInContext(readFileSync(new URL('./bridge-page.js', import.meta.url), 'utf8'), context);
  return window.__OV_SHELL__;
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
