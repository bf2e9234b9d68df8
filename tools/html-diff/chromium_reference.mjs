// Debian's chromium reading each document the way check.py compares them:
// the input as the children of a div in a no-quirks document (the HTML
// standard's fragment parse, as chromium does it today), and the sanitised
// markup inside the message frame's document. One browser for the whole
// batch. Reads a JSON array of [input, sanitised] pairs on stdin and writes
// a JSON array of [input pieces, sanitised pieces], each piece
// [links, text]: a text node's data and the addresses of the links with an
// address around it, innermost first. Exit status 77 when playwright-core
// or the browser is not on this machine.
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const webPackage = path.join(here, '..', '..', 'web', 'package.json');
const browserPath = '/usr/bin/chromium';

let chromium;
try {
  ({ chromium } = createRequire(webPackage)('playwright-core'));
} catch {
  process.stderr.write(`playwright-core is not installed beside ${webPackage} (npm ci in web/)\n`);
  process.exit(77);
}
if (!existsSync(browserPath)) {
  process.stderr.write(`no browser at ${browserPath}\n`);
  process.exit(77);
}

// Runs in the page: what check.py's comparison reads of one tree.
function readBoth(pairs) {
  const XHTML = 'http://www.w3.org/1999/xhtml';
  // Removed with everything in them by rule (check.py says why).
  const dropped = new Set(['script', 'style', 'title', 'template']);
  const parser = new DOMParser();
  const host = parser.parseFromString('<!doctype html><body>', 'text/html');

  function pieces(root) {
    const out = [];
    const stack = [[root, [], false]];
    while (stack.length) {
      const [node, links, selectAbove] = stack.pop();
      if (node.nodeType === Node.TEXT_NODE) {
        out.push([links, node.data]);
        continue;
      }
      if (node !== root) {
        if (node.nodeType !== Node.ELEMENT_NODE) continue;
        if (node.namespaceURI !== XHTML || dropped.has(node.localName)) continue;
      }
      let inner = links;
      if (node !== root && node.localName === 'a' && node.hasAttribute('href')) {
        inner = [node.getAttribute('href'), ...links];
      }
      // A select shows its options only: chromium keeps other markup the
      // parser puts in one (text, a style's content, any element) in the
      // tree, but draws none of it.
      const isSelect = node !== root && node.localName === 'select';
      const inSelect = isSelect || (selectAbove && node.localName === 'optgroup');
      const children = [...node.childNodes].filter(
        (c) => !inSelect || (c.nodeType === Node.ELEMENT_NODE && (c.localName === 'option' || c.localName === 'optgroup')),
      );
      for (let i = children.length - 1; i >= 0; i--) stack.push([children[i], inner, selectAbove || isSelect]);
    }
    return out;
  }

  return pairs.map(([input, cleaned]) => {
    const div = host.createElement('div');
    div.innerHTML = input;
    const frame = parser.parseFromString(
      `<!doctype html><html><head></head><body><div id="ov-root">${cleaned}</div></body></html>`,
      'text/html',
    );
    return [pieces(div), pieces(frame.getElementById('ov-root'))];
  });
}

const pairs = JSON.parse(readFileSync(0, 'utf8'));
const profile = mkdtempSync(path.join(tmpdir(), 'ov-html-diff-'));
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
} catch (e) {
  rmSync(profile, { recursive: true, force: true });
  process.stderr.write(`chromium did not start: ${e.message}\n`);
  process.exit(77);
}
try {
  const page = context.pages()[0] ?? (await context.newPage());
  const results = [];
  // Batches keep each message between node and the page small.
  for (let at = 0; at < pairs.length; at += 100) {
    results.push(...(await page.evaluate(readBoth, pairs.slice(at, at + 100))));
  }
  process.stdout.write(JSON.stringify(results));
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
