// A stand-in for the agent studio script, chosen by FAKE_STUDIO_MODE:
//   open          serves a page that reports what it can reach to FAKE_STUDIO_REPORT
//                 (one JSON line per probe), writes its pid to FAKE_STUDIO_PID,
//                 prints its address and runs until it is ended;
//   busy-then-fail  the first run says "already running" and exits 1, the next
//                 writes three error lines and exits 2 (counted in FAKE_STUDIO_COUNT).
'use strict';
const fs = require('node:fs');
const http = require('node:http');

const mode = process.env.FAKE_STUDIO_MODE;

if (mode === 'busy-then-fail') {
  const countFile = process.env.FAKE_STUDIO_COUNT;
  const n = fs.existsSync(countFile) ? Number(fs.readFileSync(countFile, 'utf8')) + 1 : 1;
  fs.writeFileSync(countFile, String(n));
  if (n === 1) {
    process.stderr.write('Error: Ruduv Ivevar is already running (pid 4242)\n');
    process.exit(1);
  }
  process.stderr.write('boom 1\nboom 2\r\nboom 3\n');
  process.exit(2);
}

const PAGE = `<!doctype html><title>fake studio</title><body>fake studio
<a id="out" href="https://example.invalid/docs" target="_blank">docs</a>
<script>
async function reach(url) {
  try { await fetch(url); return 'fetched'; } catch (e) { return 'error'; }
}
async function probe() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const r = { hash: location.hash, vis: document.visibilityState, w: innerWidth, h: innerHeight,
    ov: typeof (handlers && handlers.ov), shell: typeof window.__OV_SHELL__,
    theme: document.documentElement.getAttribute('data-theme'),
    font: getComputedStyle(document.body).fontFamily, bg: getComputedStyle(document.body).backgroundColor,
    link: getComputedStyle(document.getElementById('out')).color,
    underline: getComputedStyle(document.getElementById('out')).textDecorationLine };
  // Drawn in Inter only once the font itself has reached the page: a family name alone changes nothing.
  const width = (family) => { const c = document.createElement('canvas').getContext('2d'); c.font = '40px ' + family; return c.measureText('Mail from Ornevo 0123').width; };
  r.interDrawn = width('Inter, monospace') !== width('monospace');
  if (handlers && handlers.ov) {
    try { r.call = JSON.stringify(await handlers.ov.postMessage({ cmd: 'mail', args: { method: 'accounts', args: {} } })); }
    catch (e) { r.call = 'refused'; }
  }
  r.part = await reach('ov-part://m/p');
  r.app = await reach('ov-app://localhost/index.html');
  await fetch('/report', { method: 'POST', body: JSON.stringify(r) });
}
setInterval(probe, 300);
probe();
</script>`;

const server = http.createServer((req, res) => {
  if (req.method === 'POST' && req.url === '/report') {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      fs.appendFileSync(process.env.FAKE_STUDIO_REPORT, body + '\n');
      res.end('ok');
    });
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html' });
  res.end(PAGE);
});
server.listen(0, '127.0.0.1', () => {
  fs.writeFileSync(process.env.FAKE_STUDIO_PID, String(process.pid));
  process.stdout.write('fake studio starting\n');
  process.stdout.write(`http://127.0.0.1:${server.address().port}/\n`);
});
