// The demo without a display: after the first page's snapshot, signs in
// through the page as a person would (past the onboarding, into the sign-in
// form) and has the shell save the inbox. tools/demo.sh fills in the address
// and the password (as JSON texts) and hands the script to the program's
// test hook; the program prints "ovtest" lines for the reports.
(async () => {
  const address = __OV_DEMO_ADDRESS__;
  const password = __OV_DEMO_PASSWORD__;
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const taken = new Map();
  window.__ovSnapshotTaken = (name) => taken.get(name)?.();
  const snapshotTaken = (name) => new Promise((resolve) => taken.set(name, resolve));
  const firstPage = snapshotTaken('');
  // Generous: a loaded machine may take long to show each step, and a step
  // that comes sooner ends the wait at once.
  const until = async (what, check, ms = 120000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = check();
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  const byTestId = (id) => document.querySelector(`[data-testid="${id}"]`);
  // React reads what a person types from input events on the native value.
  const type = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  try {
    await firstPage;
    // A new profile shows the tour first; a slow machine may still be drawing
    // either screen. The tour is skipped whenever it is there, until the
    // sign-in form is.
    await until('the sign-in form (past the tour)', () => {
      const form = byTestId('signin-form');
      if (form) return form;
      byTestId('onboarding-skip')?.click();
      return null;
    });
    type(await until('the address field', () => document.getElementById('ov-address')), address);
    type(await until('the password field', () => document.getElementById('ov-password')), password);
    await frames();
    (await until('a usable sign-in button', () => {
      const b = byTestId('signin-submit');
      return b && !b.disabled && b;
    })).click();
    await until('the inbox rows', () => document.querySelector('[data-testid="message-row"]'));
    // The list's entrance settles before the picture is taken.
    await new Promise((r) => setTimeout(r, 800));
    await frames();
    report('signed_in', address);
    window.webkit.messageHandlers.ovtest.postMessage({ snapshot: 'inbox', quit: 0 });
  } catch (e) {
    // WebKit's stack names only places; the message comes first.
    report('script_error', `${e}${e && e.stack ? `\n${e.stack}` : ''}`);
    window.webkit.messageHandlers.ovtest.postMessage({ snapshot: 'failed', quit: 1 });
  }
})();
