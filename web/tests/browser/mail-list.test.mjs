// The mail list and the reading pane as a new user meets them: a large
// mailbox scrolled to its oldest message, conversation rows that keep their
// shape, one open per click, and a narrow window.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { call, repoDir, serviceControl, startAdaHost, startService, suiteBrowser, tempDir, until } from './harness.mjs';

const browser = suiteBrowser();

/** The stand-in, a development host signed in as Ada, and a page on it. */
async function signedIn({ seed, viewport } = {}) {
  const service = await startService({ seed });
  const host = await startAdaHost(service);
  const page = await browser().newPage();
  if (viewport) await page.setViewportSize(viewport);
  await page.addInitScript(() => localStorage.setItem('ov-platform', 'linux'));
  // Every engine call the page makes, by method.
  const calls = [];
  page.on('request', (r) => {
    if (!r.url().endsWith('/call')) return;
    try {
      calls.push(JSON.parse(r.postData() ?? '{}').method);
    } catch {
      calls.push('?');
    }
  });
  await page.goto(host.sessionUrl);
  await page.getByTestId('message-row').first().waitFor();
  return { service, host, page, calls };
}

/** The demo world with `extra` more inbox messages for Ada, an hour apart, older than the rest. */
function largeWorld(extra) {
  const world = JSON.parse(readFileSync(join(repoDir, 'tools/fake-service/demo-world.json'), 'utf8'));
  const ada = world.mailboxes.find((m) => m.address === 'ada@acme.example');
  const start = Date.parse('2026-12-13T08:00:00Z');
  for (let i = 0; i < extra; i++)
    ada.messages.push({
      id: `m-old-${i}`, folder: 'inbox', from: 'archive@history.example', fromName: 'History', to: 'ada@acme.example',
      subject: `Old note ${i}`, bodyText: `Note number ${i}.`, receivedAt: new Date(start - i * 3_600_000).toISOString(), unread: false,
    });
  const file = join(tempDir('ov-world-'), 'world.json');
  writeFileSync(file, JSON.stringify(world));
  return file;
}

const rowText = async (page, id) => {
  const row = page.locator(`[data-testid="message-row"][data-id="${id}"]`);
  return {
    // The drawn name, without the pause said after it.
    name: (await row.locator('.ov-row-name').evaluate((el) => [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('')))?.trim(),
    count: (await row.locator('.ov-row-count').count()) ? (await row.locator('.ov-row-count').textContent())?.trim() : null,
    stack: await row.getAttribute('data-stack'),
  };
};

describe('the mail list', () => {
  it('scrolls a mailbox of 2,005 messages down to its oldest one', { timeout: 240_000 }, async () => {
    const { page } = await signedIn({ seed: largeWorld(2000) });
    const oldest = page.locator('[data-testid="message-row"][data-id="m-old-1999"]');
    // Only the rows near the view are drawn: the ids are gathered on the way down.
    await page.getByTestId('message-list').evaluate((el) => {
      window.__seen = new Set();
      window.__most = 0;
      const note = () => {
        const rows = el.querySelectorAll('[data-testid="message-row"]');
        window.__most = Math.max(window.__most, rows.length);
        for (const r of rows) window.__seen.add(r.getAttribute('data-id'));
      };
      new MutationObserver(note).observe(el, { childList: true, subtree: true });
      note();
    });
    await until('the oldest message in the list', async () => {
      if (await oldest.count()) return true;
      await page.getByTestId('message-list').evaluate((el) => {
        el.scrollTop = el.scrollHeight;
      });
      return false;
    }, 200_000);
    await page.getByTestId('pager').filter({ hasText: "That's everything in Inbox" }).waitFor();
    const drawn = await page.locator('[data-testid="message-row"]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-id')));
    // The last row is the last of the list, and says so to a screen reader.
    const place = await oldest.evaluate((r) => [r.getAttribute('aria-posinset'), r.getAttribute('aria-setsize')]);
    // Then back up a view at a time, so that every row has been drawn once.
    await page.getByTestId('message-list').evaluate(async (el) => {
      while (el.scrollTop > 0) {
        el.scrollTop = Math.max(0, el.scrollTop - el.clientHeight);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }
    });
    const { seen, most } = await page.evaluate(() => ({ seen: [...window.__seen], most: window.__most }));
    // Every inbox message was drawn on the way, never twice at once, and never the whole list.
    assert.equal(seen.filter((id) => id.startsWith('m-old-')).length, 2000, `${seen.length} rows seen`);
    assert.equal(new Set(drawn).size, drawn.length);
    assert.ok(most < 200, `${most} rows drawn at once`);
    assert.equal(place[0], place[1]);
    assert.ok(Number(place[1]) >= 2000, place.join(' of '));
    await page.close();
  });

  it('reads the mailbox only once the engine\'s events reach the page, and counts nothing before its answer', async () => {
    // A change the engine announces between the page's first read and its
    // stream's opening would never be heard: with 2,005 messages still being
    // fetched, the list stopped at the rows it first read and said that was all.
    const { page } = await signedIn();
    const order = [];
    page.on('request', (r) => r.url().endsWith('/call') && order.push('call'));
    page.on('response', (r) => r.url().endsWith('/events') && order.push('events open'));
    await page.route('**/events', async (route) => {
      await new Promise((r) => setTimeout(r, 400));
      await route.continue();
    });
    // The list's answer held back too: until it comes, the list counts nothing.
    await page.route('**/call', async (route) => {
      if (JSON.parse(route.request().postData() ?? '{}').method === 'list') await new Promise((r) => setTimeout(r, 600));
      await route.continue();
    });
    await page.reload();
    await page.getByTestId('main-frame').waitFor();
    const early = await page.getByTestId('list-count').first().textContent();
    const earlyChip = await page.getByRole('button', { name: /^Unread/ }).textContent();
    await page.getByTestId('message-row').first().waitFor();
    await page.unrouteAll({ behavior: 'wait' });
    assert.equal(order[0], 'events open', order.slice(0, 4).join(', '));
    assert.equal(early.trim(), '');
    assert.equal(earlyChip.trim(), 'Unread');
    assert.match(await page.getByTestId('list-count').first().textContent(), /^\d+ unread$/);
    await page.close();
  });

  it('names each row by its message, places it in the list and gives it one Tab stop', async () => {
    const { page } = await signedIn();
    const row = page.locator('[data-testid="message-row"][data-id="m-quarterly"]');
    // The names the browser computes, in the list's order: a row is named from its drawn sender and
    // subject (so the name holds what a speech user sees), ", Unread" said after them, the time and
    // preview read as its description.
    const cdp = await page.context().newCDPSession(page);
    const options = (await cdp.send('Accessibility.getFullAXTree')).nodes.filter((n) => n.role?.value === 'option' && !n.ignored)
      .map((n) => ({ name: n.name?.value ?? '', description: n.description?.value ?? '' }));
    await cdp.detach();
    const unread = await page.locator('[data-testid="message-row"]').evaluateAll((all) => all.map((r) => r.hasAttribute('data-unread')));
    const ids = await page.locator('[data-testid="message-row"]').evaluateAll((all) => all.map((r) => r.dataset.id));
    assert.equal(options.length, ids.length);
    const quarterly = ids.indexOf('m-quarterly');
    assert.match(options[quarterly].name, new RegExp(`^Bruno Keller, me, (\\d+ messages )?Quarterly report${unread[quarterly] ? ', Unread' : ''}$`));
    assert.match(options[quarterly].description, /the figures for the quarter/);
    assert.ok(await page.locator('[data-testid="message-row"][aria-label]').count() === 0, 'no row has a name of its own beside its text');
    // An unread row says so; a read one does not.
    assert.ok(unread.some((u) => u), JSON.stringify(options));
    for (const [i, { name }] of options.entries()) assert.equal(name.endsWith(', Unread'), unread[i], name);
    const rows = await page.locator('[data-testid="message-row"]').evaluateAll((all) =>
      all.map((r) => [Number(r.getAttribute('aria-posinset')), Number(r.getAttribute('aria-setsize'))]));
    assert.deepEqual(rows.map(([at]) => at), rows.map((_, i) => i + 1));
    assert.ok(rows.every(([, of]) => of === rows.length), JSON.stringify(rows));
    // The list is one Tab stop: ArrowDown goes from row to row and Tab leaves the list; the tick is not
    // a stop of its own but Space on the row.
    assert.equal(await page.locator('[data-testid="message-row"][tabindex="0"]').count(), 1);
    await row.click();
    await row.focus();
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction((id) => document.activeElement?.getAttribute('data-testid') === 'message-row'
      && document.activeElement.getAttribute('data-id') !== id, await row.getAttribute('data-id'));
    assert.equal(await page.locator('[data-testid="message-row"][tabindex="0"]').count(), 1);
    await page.keyboard.press('Tab');
    const next = await page.evaluate(() => document.activeElement?.closest('[data-testid="message-list"]') ? 'in the list' : 'out');
    assert.equal(next, 'out');
    await row.focus();
    await page.keyboard.press(' ');
    assert.equal(await row.getAttribute('aria-checked'), 'true');
    await page.getByTestId('bulk-count').filter({ hasText: '1 selected' }).waitFor();
    await page.keyboard.press(' ');
    assert.equal(await row.getAttribute('aria-checked'), 'false');
    await page.close();
  });

  it('keeps a conversation row the same through opening and refreshing', async () => {
    const { page } = await signedIn();
    const first = await rowText(page, 'm-quarterly');
    // Ada answered Bruno from Sent: one conversation with her in it.
    assert.deepEqual(first, { name: 'Bruno Keller, me', count: '2', stack: '' });
    const row = page.locator('[data-testid="message-row"][data-id="m-quarterly"]');
    for (let round = 0; round < 2; round++) {
      await row.click();
      await page.getByTestId('thread').waitFor();
      await page.waitForTimeout(400);
      assert.deepEqual(await rowText(page, 'm-quarterly'), first, `after opening, round ${round}`);
      assert.equal((await call(page, 'refresh', {})).ok, null);
      await page.waitForTimeout(800);
      assert.deepEqual(await rowText(page, 'm-quarterly'), first, `after refreshing, round ${round}`);
    }
    await page.close();
  });

  it('goes from the list straight to the message, and shows the empty thread only for a slow answer', async () => {
    const { page } = await signedIn();
    // Each message once, so the engine holds both bodies; then a fresh page, whose own cache holds none.
    for (const id of ['m-welcome', 'm-quarterly']) {
      await page.locator(`[data-testid="message-row"][data-id="${id}"]`).click();
      await page.locator('[data-testid="thread"] [data-testid="message-frame"]').waitFor();
    }
    await page.goto(new URL(page.url()).origin + '/');
    await page.getByTestId('message-row').first().waitFor();
    // What the shown pane (not the slide's outgoing copy) holds after each change: the
    // empty state, a thread, or neither (the empty thread of a message still loading).
    const watch = (id) =>
      page.evaluate((rowId) => {
        const slide = document.querySelector('[data-testid="reading-slide"]');
        const states = [];
        const note = () => {
          const pane = [...slide.querySelectorAll('[data-testid="reading-pane"]')].find((p) => !p.closest('[inert]'));
          const state = pane?.querySelector('[data-testid="thread"]') ? 'thread' : pane?.querySelector('[data-testid="empty-state"]') ? 'empty' : 'blank';
          if (states.at(-1)?.state !== state) states.push({ state, at: performance.now() - t0 });
        };
        const t0 = performance.now();
        note();
        window.__paneStates = states;
        new MutationObserver(note).observe(slide, { childList: true, subtree: true });
        document.querySelector(`[data-testid="message-row"][data-id="${rowId}"]`).click();
      }, id);
    const states = () => page.evaluate(() => window.__paneStates);

    await watch('m-welcome');
    await page.locator('[data-testid="thread"] [data-testid="message-frame"]').waitFor();
    const quick = await states();
    const shown = quick.find((s) => s.state === 'thread');
    // An answer within the wait: the pane never showed the empty thread (a late one may, as below).
    if (shown.at < 100) assert.deepEqual(quick.map((s) => s.state), ['empty', 'thread'], JSON.stringify(quick));
    // The selection moved at the click all the same.
    assert.equal(await page.locator('[data-testid="message-row"][data-id="m-welcome"]').getAttribute('aria-selected'), 'true');

    // An answer held back for 800 ms: the pane waits a moment, then shows the empty thread until it comes.
    await page.route('**/call', async (route) => {
      const method = JSON.parse(route.request().postData() ?? '{}').method;
      const response = await route.fetch();
      if (method === 'openMessage') await new Promise((r) => setTimeout(r, 800));
      await route.fulfill({ response });
    });
    await watch('m-quarterly');
    await page.locator('[data-testid="thread"]').filter({ hasText: 'Quarterly report' }).waitFor();
    // Wait for calls still in the handler: one fulfilled after its page has
    // closed rejects outside the test ("Route is already handled").
    await page.unrouteAll({ behavior: 'wait' });
    const slow = await states();
    const blank = slow.find((s) => s.state === 'blank');
    assert.ok(blank, JSON.stringify(slow));
    assert.ok(blank.at >= 100 && blank.at < 700, JSON.stringify(slow));
    assert.equal(slow.at(-1).state, 'thread', JSON.stringify(slow));
    await page.close();
  });

  it('draws a message opened again at the height its body reports, from its first frame', async () => {
    const { page } = await signedIn();
    const shown = '[data-testid="thread"] [data-testid="message-frame"]:not([inert] *)';
    const open = (id) => page.locator(`[data-testid="message-row"][data-id="${id}"]`).click();
    // The welcome message's body (the one of HTML) is shown once and reports its height; then a plain one.
    await open('m-welcome');
    await page.locator(shown).waitFor();
    await until('the frame to report its height', () =>
      page.evaluate((sel) => !['', '120px'].includes(document.querySelector(sel)?.style.height ?? ''), shown));
    await open('m-quarterly');
    await page.locator('[data-testid="thread-item"][data-id="m-quarterly"]').waitFor();
    // Shown again: the height its frame enters the document with, and the height it then reports.
    await page.evaluate((sel) => {
      const before = document.querySelector(sel);
      window.__reopened = new Promise((resolve) => {
        let entered = null;
        const observer = new MutationObserver(() => {
          const frame = document.querySelector(sel);
          if (frame && frame !== before && entered === null) entered = frame.style.height;
        });
        observer.observe(document.body, { childList: true, subtree: true });
        window.addEventListener('message', function heard(e) {
          if (entered === null || e.data?.kind !== 'height' || e.source !== document.querySelector(sel)?.contentWindow) return;
          window.removeEventListener('message', heard);
          observer.disconnect();
          resolve({ entered, reported: `${Math.max(60, Math.ceil(e.data.px))}px` });
        });
      });
    }, shown);
    await open('m-welcome');
    const { entered, reported } = await page.evaluate(() => window.__reopened);
    assert.notEqual(entered, '120px');
    assert.equal(entered, reported);
    await page.close();
  });

  it('puts an opened message in the pane whole, its body frame made once', async () => {
    const { page } = await signedIn();
    const shown = '[data-testid="thread"] [data-testid="message-frame"]:not([inert] *)';
    // Each open: what the pane held when its body frame first appeared, how
    // many body frames were put in (each one loads the body), and whether the
    // one that loaded is the one shown.
    const watch = (id) =>
      page.evaluate(({ rowId, sel }) => {
        window.__opened = new Promise((resolve) => {
          let seen = null;
          let made = 0;
          const framesIn = (n) => (n instanceof Element && !n.closest('[inert]') ? [...(n.matches('iframe') ? [n] : []), ...n.querySelectorAll('iframe')] : []);
          const observer = new MutationObserver((records) => {
            for (const r of records) for (const n of r.addedNodes) made += framesIn(n).filter((f) => f.dataset.testid === 'message-frame').length;
            const frame = document.querySelector(sel);
            if (!frame || seen) return;
            seen = frame;
            const thread = frame.closest('[data-testid="thread"]');
            const item = frame.closest('[data-testid="thread-item"]');
            const at = {
              subject: thread.querySelector('h2')?.textContent ?? null,
              sender: item.textContent.trim() !== '',
              position: Boolean(thread.closest('[data-testid="reading-pane"]').querySelector('[data-testid="pane-position"]')),
            };
            frame.addEventListener('load', () => {
              observer.disconnect();
              resolve({ ...at, same: document.querySelector(sel) === seen, made });
            }, { once: true });
          });
          observer.observe(document.body, { childList: true, subtree: true });
        });
        document.querySelector(`[data-testid="message-row"][data-id="${rowId}"]`).click();
      }, { rowId: id, sel: shown });
    // The welcome message (the one with an HTML body) first, then again after another message.
    for (const round of ['first', 'again']) {
      await watch('m-welcome');
      const seen = await page.evaluate(() => window.__opened);
      assert.deepEqual(seen, { subject: 'Welcome to Ornevo Mail', sender: true, position: true, same: true, made: 1 }, round);
      await page.locator('[data-testid="message-row"][data-id="m-quarterly"]').click();
      await page.locator('[data-testid="thread-item"][data-id="m-quarterly"]').waitFor();
    }
    await page.close();
  });

  it('opens an unread message once per click and reloads the list at most once', async () => {
    const { service, page, calls } = await signedIn();
    const welcome = page.locator('[data-testid="message-row"][data-id="m-welcome"]');
    await welcome.locator('.ov-row-dot').waitFor();
    // The sign-in's own loading settles first (on a busy machine it runs late): no call for 800 ms.
    let seen = -1;
    await until('the sign-in calls to settle', async () => {
      const settled = calls.length === seen;
      seen = calls.length;
      if (!settled) await page.waitForTimeout(800);
      return settled;
    });
    calls.length = 0;
    await welcome.click();
    await page.locator('[data-testid="thread"] [data-testid="message-frame"]').waitFor();
    await welcome.locator('.ov-row-dot').waitFor({ state: 'detached' });
    const count = (method) => calls.filter((m) => m === method).length;
    // The click's own work: one open and one list, the second of which
    // comes only once the engine sends the held flag change to the service.
    await until('the list the click asked for', async () => count('list') >= 1);
    assert.equal(count('openMessage'), 1, calls.join(' '));
    // Then the service confirms the read flag: the list learns of it, the open
    // message is not opened again.
    await until('the read flag at the service', async () => {
      const state = await serviceControl(service, 'state');
      return !state.mailboxes.find((m) => m.address === 'ada@acme.example').unreadIds.includes('m-welcome');
    });
    await until('the list reloaded once the service has the flag', async () => count('list') >= 2);
    // A mark of the page's own after the reload's answer is drawn: calls the
    // reload would have made have been made.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    assert.equal(count('openMessage'), 1, calls.join(' '));
    assert.equal(count('list'), 2, calls.join(' '));
    await page.close();
  });

  for (const viewport of [{ width: 900, height: 600 }, { width: 900, height: 560 }])
    it(`keeps every control of the reading pane and compose form in reach at ${viewport.width} × ${viewport.height}`, async () => {
      const { page } = await signedIn({ viewport });
      // The pane slides in over the one it replaces; the check waits for it alone.
      const outside = async () => {
        await until('one reading pane', async () => (await page.getByTestId('reading-pane').count()) === 1);
        return page.getByTestId('reading-pane').evaluate((pane) => {
          const out = [];
          if (pane.scrollWidth > pane.clientWidth + 1) out.push(`the pane scrolls sideways (${pane.scrollWidth} > ${pane.clientWidth})`);
          for (const el of pane.querySelectorAll('button, input, textarea, [contenteditable="true"]')) {
            if (!el.getBoundingClientRect().width) continue;
            el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
            // Reached by scrolling down is fine; by scrolling sideways it is not.
            const sideways = [...pane.querySelectorAll('*')].find((box) => box.scrollLeft > 0);
            if (sideways) {
              out.push(`${el.getAttribute('aria-label') ?? el.textContent?.trim().slice(0, 24)} only by scrolling sideways`);
              sideways.scrollLeft = 0;
              continue;
            }
            const r = el.getBoundingClientRect();
            if (r.left < 0 || r.right > innerWidth + 1 || r.top < 0 || r.bottom > innerHeight + 1)
              out.push(`${el.getAttribute('aria-label') ?? el.textContent?.trim().slice(0, 24)} at ${Math.round(r.left)}–${Math.round(r.right)} × ${Math.round(r.top)}–${Math.round(r.bottom)}`);
          }
          return out;
        });
      };
      await page.locator('[data-testid="message-row"][data-id="m-quarterly"]').click();
      await page.getByTestId('thread').waitFor();
      assert.deepEqual(await outside(), []);
      await page.keyboard.press('c');
      await page.getByTestId('compose-form').waitFor();
      assert.deepEqual(await outside(), []);
      await page.close();
    });
});
