// The Agents tab as the shell sees it: a stand-in shell bridge in the page
// records the studio commands (and passes `mail` to the development host), and
// sends the "agent-studio" events a real shell would. The pane must start the
// studio, keep its view on the pane's box, hide it for dialogs and other tabs,
// send the theme once per change, and show an error with its log and a retry.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launch, recordingPage, screenshot, startAdaHost, startService, stopAll, until } from './harness.mjs';

let context;
let page;

function fakeShell() {
  const listeners = new Map();
  window.__studioCalls = [];
  window.__emit = (event, payload) => {
    for (const cb of listeners.get(event) ?? []) cb({ event, payload });
  };
  window.__OV_SHELL__ = {
    platform: 'linux',
    async invoke(command, args) {
      if (command === 'mail') {
        const r = await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(args), credentials: 'same-origin' });
        const reply = await r.json();
        if ('err' in reply) throw JSON.stringify(reply.err);
        return reply.ok;
      }
      if (command.startsWith('agent_studio_') || command === 'plugin:opener|open_url') window.__studioCalls.push([command, args ?? {}]);
      return null;
    },
    listen(event, cb) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(cb);
      return () => listeners.get(event).delete(cb);
    },
  };
}

const calls = () => page.evaluate(() => window.__studioCalls);
const emit = (payload) => page.evaluate((p) => window.__emit('agent-studio', p), payload);
const places = async () => (await calls()).filter(([c]) => c === 'agent_studio_place').map(([, a]) => a.rect);
const themes = async () => (await calls()).filter(([c]) => c === 'agent_studio_theme').map(([, a]) => a.dark);

before(async () => {
  const service = await startService();
  const host = await startAdaHost(service);
  context = await launch();
  ({ page } = await recordingPage(context));
  await page.addInitScript(() => localStorage.setItem('ov-platform', 'linux'));
  await page.addInitScript(fakeShell);
  await page.goto(host.sessionUrl);
  await page.getByTestId('tab-agents').waitFor({ timeout: 60_000 });
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('the Agents tab', () => {
  it('starts the studio and keeps its view on the pane', async () => {
    await page.getByTestId('tab-agents').click();
    await page.getByTestId('agents-pane').waitFor();
    await until('a start and a box', async () => (await calls()).some(([c]) => c === 'agent_studio_start') && (await places()).some(Boolean));
    // Followed through the tab's slide until it rests on the pane's box.
    await until('the box of the pane at rest', async () => {
      const box = await page.getByTestId('agents-pane').boundingBox();
      const last = (await places()).at(-1);
      return last && ['x', 'y', 'width', 'height'].every((k) => Math.abs(last[k] - box[k]) < 0.5);
    });
    assert.deepEqual(await themes(), [false]);
    assert.equal(await page.getByTestId('agents-rail-status').textContent(), 'Starting Ruduv Ivevar…');
    assert.equal(await page.getByTestId('agents-page-new').isDisabled(), true);

    await emit({ state: 'open' });
    await page.getByTestId('agents-rail-status').filter({ hasText: 'Running on this computer' }).waitFor();
    await page.getByTestId('agents-page-new').click();
    assert.deepEqual((await calls()).filter(([c]) => c === 'agent_studio_go'), [['agent_studio_go', { page: '#/new' }]]);

    // Unchanged boxes are not sent again: a change of the page that moves
    // nothing (a node added and taken away) and then one that moves the pane
    // (a narrower window) send one box, the moved one.
    const sent = (await places()).length;
    await page.evaluate(() => document.body.appendChild(document.createElement('span')).remove());
    const wide = page.viewportSize();
    await page.setViewportSize({ width: wide.width - 40, height: wide.height });
    await until('the narrower box', async () => (await places()).length > sent);
    const narrower = await page.getByTestId('agents-pane').boundingBox();
    assert.equal((await places()).length, sent + 1);
    assert.ok(Math.abs((await places()).at(-1).width - narrower.width) < 0.5);
    await page.setViewportSize(wide);
    await until('the box at its width again', async () => (await places()).at(-1)?.width === (await page.getByTestId('agents-pane').boundingBox()).width);

    // A dialog of the page is never covered: the view hides, and comes back.
    await page.evaluate(() => {
      const d = document.createElement('div');
      d.setAttribute('role', 'dialog');
      d.id = 'probe-dialog';
      document.body.appendChild(d);
    });
    await until('a hidden view', async () => (await places()).at(-1) === null);
    await page.evaluate(() => document.getElementById('probe-dialog').remove());
    await until('the box again', async () => (await places()).at(-1) !== null);

    // The theme goes once per change.
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await page.evaluate(() => document.documentElement.classList.add('dark', 'other'));
    await until('the dark theme', async () => (await themes()).length === 2);
    await page.evaluate(() => document.documentElement.classList.remove('dark', 'other'));
    await until('the light theme', async () => (await themes()).length === 3);
    assert.deepEqual(await themes(), [false, true, false]);
  });

  it('shows an error with its log and starts again on Try again', async () => {
    await emit({ state: 'error', title: 'Ruduv Ivevar could not start', body: 'The Studio exited (exit code: 2). Press Ruduv Ivevar to start it again.', log: 'boom 1\nboom 2' });
    const error = page.getByTestId('agent-studio-error');
    await error.waitFor();
    assert.match(await error.textContent(), /could not start/);
    assert.equal(await error.locator('details').getAttribute('open'), null);
    await error.locator('summary').click();
    assert.equal(await error.locator('pre').textContent(), 'boom 1\nboom 2');
    await screenshot(page, 'agents-error-light');
    const starts = (await calls()).filter(([c]) => c === 'agent_studio_start').length;
    await error.getByRole('button', { name: 'Try again' }).click();
    await page.getByTestId('agents-rail-status').filter({ hasText: 'Starting Ruduv Ivevar…' }).waitFor();
    assert.equal((await calls()).filter(([c]) => c === 'agent_studio_start').length, starts + 1);
  });

  it('offers the link of an error that has one', async () => {
    await emit({ state: 'error', title: 'Node.js was not found', body: 'Install it.', link: { label: 'Download Node.js', url: 'https://nodejs.org/en/download' } });
    const error = page.getByTestId('agent-studio-error');
    await error.filter({ hasText: 'Node.js was not found' }).waitFor();
    assert.equal(await error.locator('details').count(), 0, 'no log, no disclosure');
    await error.getByRole('button', { name: 'Download Node.js' }).click();
    await until('the link opened', async () => (await calls()).some(([c, a]) => c === 'plugin:opener|open_url' && a.url === 'https://nodejs.org/en/download'));
  });

  it('hides the view when another tab shows', async () => {
    await page.getByTestId('tab-mail').click();
    await until('a hidden view', async () => (await places()).at(-1) === null);
  });
});
