#!/usr/bin/python3
"""Files picked from disk in the real window reach the service.

Runs the real program (under its own session bus and virtual display) against
the stand-in, signed in as the demo's Ada and, for Contacts, as the workspace
owner. Each file chooser the page opens is answered by the test build's shell
with the next file of this check (OV_SHELL_TEST_FILES); the page's buttons are
pressed with the real mouse, as a person would. The page imports a CSV and a
vCard of people, restores a backup, imports companies, uploads a company's
logo and attaches a file to a message it sends; the stand-in must have
received each. After each people import, also one whose dialog is closed
while the file is on its way, the rail's People count, the People tab's and
the page's line show one figure.

  workspace_files_e2e.py PROGRAM FAKE_SERVICE WORLD_JSON
"""
import base64
import json
import os
import sys
import urllib.request

PROGRAM, FAKE_SERVICE, WORLD = (os.path.abspath(p) for p in sys.argv[1:4])
LIMIT = 240  # seconds for the run; generous, the machine may be loaded

from e2e_support import (PAGE_HELPERS, check, desktop_folders, finish, run_driven, walk_steps, run_in_own_session, stand_in,  # noqa: E402
                         web_interface_missing, with_demo_sign_ins)

run_in_own_session(__file__)

# The files, in the order the page's choosers open.
FILES = [
    ("people.csv", b"name,email\nQuinn Picked,quinn.picked@example.org\n"),
    ("people.vcf", b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Vera Card\r\nEMAIL:vera.card@example.org\r\nEND:VCARD\r\n"),
    ("more.csv", b"name,email\nQuill Closed,quill.closed@example.org\n"),
    ("backup.csv", b"Email,Full name\nmara.restore@example.org,Mara Restore\n"),
    ("companies.csv", b"website,name\npicked-corner.example,Picked Corner\n"),
    # A 1 x 1 PNG.
    ("logo.png", base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")),
    ("notes.txt", b"Figures for the quarter.\n"),
]

PAGE_SCRIPT = r"""
(async () => {
""" + PAGE_HELPERS + r"""
  const step = async (name, run) => {
    try {
      report('step', { name, result: await run() });
    } catch (e) {
      report('step', { name, error: `${e}` });
      // Whatever dialog the step left open is closed, so the next one starts clean.
      document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await frames();
    }
  };
  const text = (id) => (byTestId(id)?.textContent || '').trim();
  const importPeople = async (file, closeAtOnce = false) => {
    const input = await clickUntil('the import dialog', () => byTestId('contacts-import-button'), () => byTestId('import-dialog') && byTestId('import-file'));
    await realClick(input.previousElementSibling);
    await until(`${file} chosen`, () => byTestId('import-dialog').textContent.includes(file));
    (await until('a usable import button', () => { const b = byTestId('import-submit'); return b && !b.disabled && b; })).click();
    if (closeAtOnce) {
      // Escape while the file is on its way: the import goes on without the dialog.
      document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await until('the import dialog closed', () => !byTestId('import-dialog'));
      return 'closed';
    }
    const result = await until('the import result', () => byTestId('import-result') || byTestId('import-error'));
    const said = result.textContent.trim();
    byTestId('import-done')?.click();
    await until('the import dialog closed', () => !byTestId('import-dialog'));
    return said;
  };
  // Every figure of the people there are: the rail's, the People tab's and the page's line.
  const figure = (el) => { const m = /(\d[\d,]*)/.exec(el?.textContent || ''); return m ? Number(m[1].replace(/,/g, '')) : null; };
  const peopleCounts = () => ({ rail: figure(byTestId('contacts-rail-people')), tab: figure(byTestId('contacts-switch-people')), page: figure(byTestId('contacts-totals')) });
  // After an import the three agree on one figure above the one before; the wait is for the reads, the
  // step says what was shown once they settle or the wait runs out.
  const countsAfter = async (before) => {
    let last = '';
    await tryUntil('the counts settled', () => {
      const c = peopleCounts();
      const now = JSON.stringify(c);
      const settled = now === last && c.rail !== null && c.rail === c.tab && c.tab === c.page && c.page > before;
      last = now;
      return settled;
    }, 20000);
    // A late read that changes one of them after they first agreed shows here.
    await new Promise((r) => setTimeout(r, 1500));
    return { before, ...peopleCounts() };
  };
  try {
    await signIn(__ADDRESS__, __PASSWORD__);
    byTestId('tab-contacts').click();
    await until('the contacts gate', () => byTestId('contacts-rail'));
    const signed = await window.__OV_SHELL__.invoke('mail', { method: 'signInAny', args: { email: __OWNER__, password: __OWNER_PASSWORD__, askPassword: false } });
    if (!Array.isArray(signed)) throw new Error(`the workspace sign-in answered ${JSON.stringify(signed)}`);
    await until('the people list', () => byTestId('people-list') && byTestId('contact-row'));

    await until('the people counts', () => { const c = peopleCounts(); return c.rail !== null && c.rail === c.tab && c.tab === c.page; });
    for (const [name, file, closeAtOnce] of [['csv', 'people.csv'], ['vcard', 'people.vcf'], ['closed', 'more.csv', true]]) {
      const before = peopleCounts().page;
      await step(name, () => importPeople(file, closeAtOnce));
      await step(`${name}-counts`, () => countsAfter(before));
    }
    await step('restore', async () => {
      await realClick(await clickUntil('the restore zone', () => byTestId('contacts-rail-backup'), () => { const z = byTestId('contacts-restore-drop'); return z && !z.disabled && z; }));
      await until('the restore mapping', () => byTestId('contacts-restore-mapping') || byTestId('contacts-restore-error'));
      if (byTestId('contacts-restore-error')) return text('contacts-restore-error');
      const audience = byTestId('contacts-restore-new-audience');
      if (audience) setValue(audience, 'Picked from disk');
      await frames();
      (await until('a usable restore button', () => { const b = byTestId('contacts-restore-submit'); return b && !b.disabled && b; })).click();
      await until('the restore result', () => byTestId('contacts-restore-result') || byTestId('contacts-restore-error'));
      return text('contacts-restore-result') || text('contacts-restore-error');
    });
    await step('companies', async () => {
      await clickUntil('the companies switch', () => byTestId('contacts-rail-companies'), () => byTestId('contacts-switch-companies'));
      await clickUntil('the company rows', () => byTestId('contacts-switch-companies'), () => byTestId('company-row'));
      await realClick(await clickUntil('the companies import zone', () => byTestId('companies-import-button'), () => byTestId('companies-import-drop')));
      await until('the companies mapping', () => byTestId('companies-import-mapping') || byTestId('companies-import-error'));
      (await until('a usable import button', () => { const b = byTestId('companies-import-submit'); return b && !b.disabled && b; })).click();
      await until('the companies result', () => byTestId('companies-import-result') || byTestId('companies-import-error'));
      const said = text('companies-import-result') || text('companies-import-error');
      byTestId('companies-import-done')?.click();
      return said;
    });
    await step('logo', async () => {
      await clickUntil('the company page', () => byTestId('company-row'), () => byTestId('company-edit'));
      await realClick(await clickUntil('the logo button', () => byTestId('company-edit'), () => byTestId('company-logo-upload')));
      await until('the logo answer', () => byTestId('company-logo-note'));
      const said = text('company-logo-note');
      byTestId('company-editor-save')?.click();
      return said;
    });
    await step('attach', async () => {
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('mail-list'));
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'c', bubbles: true }));
      setValue(await until('the To field', () => byTestId('compose-to')), 'grace@acme.example');
      setValue(await until('the subject', () => byTestId('compose-subject')), 'Picked from disk');
      await realClick(await until('the attach button', () => byTestId('compose-attach')));
      await until('the attachment ready', () => document.querySelector('[data-testid="attachment-chip"][data-state="ready"]'), 60000);
      (await until('the send button', () => byTestId('send'))).click();
      await until('the send flash', () => document.body.textContent.includes('Sent to grace@acme.example'), 60000);
      return 'sent';
    });
  } catch (e) {
    report('script_error', `${e} ${(e && e.stack) || ''}`);
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def control(port, token, name):
    req = urllib.request.Request(f"http://127.0.0.1:{port}/__control/{name}", headers={"x-control-token": token},
                                 method="GET" if name == "state" else "POST",
                                 data=None if name == "state" else b"{}")
    with urllib.request.urlopen(req, timeout=30) as r:
        return json.load(r)


def main():
    if web_interface_missing():
        return
    base, env = desktop_folders("ov-files-e2e-")
    picks = os.path.join(base, "picks")
    os.makedirs(picks)
    paths = []
    for name, data in FILES:
        path = os.path.join(picks, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append([path])
    with open(os.path.join(base, "picks.json"), "w") as f:
        json.dump(paths, f)
    with stand_in(env, FAKE_SERVICE, WORLD, base) as (port, token):
        with open(os.path.join(base, "script.js"), "w") as f:
            f.write(with_demo_sign_ins(PAGE_SCRIPT, WORLD))
        run_env = dict(env, OV_API_BASE=f"http://127.0.0.1:{port}/v1", OV_SHELL_TEST_SCRIPT=os.path.join(base, "script.js"),
                       OV_SHELL_TEST_FILES=os.path.join(base, "picks.json"))
        code, reports, out, err = run_driven(PROGRAM, run_env, LIMIT)
        errors, steps, _ = walk_steps(code, reports)
        choosers = [r["value"] for r in reports if r.get("name") == "file_chooser"]
        seen = [(r["method"], r["path"]) for r in control(port, token, "requests")["requests"]]

        def step_said(name, pattern):
            got = steps.get(name, {})
            said = got.get("result") or got.get("error") or "(not reached)"
            import re
            check(bool(re.search(pattern, said)), f"{name}: the page says what was done ({said!r})")

        def received(method, path_pattern, what):
            import re
            check(any(m == method and re.fullmatch(path_pattern, p) for m, p in seen), f"{what}: the stand-in received {method} {path_pattern}")

        step_said("csv", r"1 contact added")
        received("POST", r"/v1/contacts/import", "csv")
        step_said("vcard", r"1 contact added")
        for name in ("csv-counts", "vcard-counts", "closed-counts"):
            got = steps.get(name, {}).get("result")
            check(bool(got) and got["rail"] == got["tab"] == got["page"] == got["before"] + 1,
                  f"{name}: after the import the rail, the People tab and the page show one figure, one more than before ({got})")
        step_said("restore", r"1 of 1 contact")
        received("POST", r"/v1/contacts/import/preview", "restore")
        step_said("companies", r"Imported 1 compan")
        received("POST", r"/v1/companies/import", "companies")
        step_said("logo", r"Logo saved")
        received("POST", r"/v1/companies/[^/]+/logo", "logo")
        step_said("attach", r"sent")
        state = control(port, token, "state")
        sent = next(m for m in state["mailboxes"] if m["address"] == "ada@acme.example")["sent"]
        mail = next((m for m in sent if m.get("subject") == "Picked from disk"), None)
        check(mail is not None and len(mail.get("attachments") or mail.get("attachmentIds") or []) == 1,
              f"attach: the stand-in received the message with its attachment ({json.dumps(mail)[:300]})")
        # The choosers were asked for the right kinds of file.
        asked = [c["asked"] for c in choosers]
        check(len(asked) == len(FILES), f"every pick went through a file chooser ({len(asked)} of {len(FILES)})")
        kinds = [("people import", "text/csv"), ("people import", "text/vcard"), ("people import", "text/csv"), ("restore", "text/csv"),
                 ("companies import", "text/csv"), ("logo", "image/png")]
        for (what, kind), a in zip(kinds, asked):
            check(kind in a.get("types", []), f"the {what}'s chooser asks for {kind} ({a})")
        if errors or len(steps) < 6 or any("error" in s for s in steps.values()):
            print(err[-4000:])
    finish()


main()
