#!/usr/bin/env node
// Ruduv Ivevar, the agent studio that Ornevo Mail shows in its Agents tab.
// It serves one plain page of its own on the loopback address, on a port the
// system picks, and prints that address on its standard output; the mail
// program reads the line and opens the page. One copy runs per user: a second
// one reports "already running" on its error output and exits with 1. It uses
// Node's own modules only and runs no code it did not ship with.
'use strict';

const crypto = require('node:crypto');
const http = require('node:http');
const net = require('node:net');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const uid = typeof process.getuid === 'function' ? process.getuid() : 'user';
const runtimeDir = process.env.XDG_RUNTIME_DIR && path.isAbsolute(process.env.XDG_RUNTIME_DIR)
  ? process.env.XDG_RUNTIME_DIR
  : os.tmpdir();
const lockPath = path.join(runtimeDir, `ornevo-agents-${uid}.sock`);

function fail(text) {
  process.stderr.write(`${text}\n`);
  process.exit(1);
}

// The single-instance lock: a Unix socket that only a running copy answers
// on. A socket file nobody answers on is left over from a copy that ended
// without clean-up, and is replaced.
function takeLock(onLocked) {
  const lock = net.createServer((socket) => socket.end());
  lock.once('error', (err) => {
    if (err.code !== 'EADDRINUSE') fail(`Ruduv Ivevar could not take its lock at ${lockPath}: ${err.message}`);
    const probe = net.connect(lockPath);
    probe.once('connect', () => {
      probe.destroy();
      fail('Ruduv Ivevar is already running on this computer.');
    });
    probe.once('error', () => {
      try {
        fs.unlinkSync(lockPath);
      } catch {
        // gone already
      }
      const again = net.createServer((socket) => socket.end());
      again.once('error', (e) => fail(`Ruduv Ivevar could not take its lock at ${lockPath}: ${e.message}`));
      again.listen(lockPath, () => onLocked(again));
    });
  });
  lock.listen(lockPath, () => onLocked(lock));
}

const PAGES = {
  '#/': {
    title: 'Agents',
    body: '<p>No agents yet.</p><p class="muted">An agent answers one of your inboxes with Claude Code or Codex on this computer. Every reply it writes waits for a person to approve it.</p><p><a href="#/new">New agent</a></p>',
  },
  '#/new': {
    title: 'New agent',
    body: '<p>Setting up agents comes with a later version of Ruduv Ivevar.</p><p class="muted">Until then nothing here reads or sends mail.</p><p><a href="#/">Back to agents</a></p>',
  },
  '#/approvals': {
    title: 'Approvals',
    body: '<p>Nothing waits for your approval.</p><p class="muted">Replies that agents write appear here before anything is sent.</p>',
  },
};

function page(nonce) {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Ruduv Ivevar</title>
<style nonce="${nonce}">
  :root { color-scheme: light; --bg: #ffffff; --fg: #1f2328; --fg-2: #57606a; --line: #d0d7de; --accent: #2563eb; }
  :root[data-theme="dark"], :root.dark { color-scheme: dark; --bg: #16181d; --fg: #e6e8eb; --fg-2: #9aa1ab; --line: #30353d; --accent: #7aa7ff; }
  html, body { margin: 0; height: 100%; background: var(--bg); color: var(--fg); }
  body { font: 14px/1.5 system-ui, sans-serif; }
  main { max-width: 560px; padding: 28px 32px; }
  h1 { font-size: 20px; font-weight: 650; margin: 0 0 12px; }
  .muted { color: var(--fg-2); }
  a { color: var(--accent); }
</style>
</head>
<body>
<!-- The mail program's rail moves between these pages: the page carries no menu of its own. -->
<main data-testid="studio-page"><h1 id="title"></h1><div id="body"></div></main>
<script nonce="${nonce}">
  const pages = ${JSON.stringify(PAGES)};
  function show() {
    const route = pages[location.hash] ? location.hash : (location.hash === '' ? '#/' : null);
    const p = route ? pages[route] : { title: 'Not found', body: '<p>This page does not exist. <a href="#/">Back to agents</a></p>' };
    document.title = p.title + ' · Ruduv Ivevar';
    document.getElementById('title').textContent = p.title;
    document.getElementById('body').innerHTML = p.body;
  }
  window.addEventListener('hashchange', show);
  show();
</script>
</body>
</html>
`;
}

function serve(lock) {
  const server = http.createServer((req, res) => {
    const port = server.address().port;
    // Only this address, never a name that could be made to point here.
    if (req.headers.host !== `127.0.0.1:${port}`) {
      res.writeHead(421, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('Wrong host\n');
      return;
    }
    const url = new URL(req.url, `http://127.0.0.1:${port}`);
    if ((req.method !== 'GET' && req.method !== 'HEAD') || url.pathname !== '/') {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('Not found\n');
      return;
    }
    // Fonts come only as data: the mail window lays its own over the page that way.
    const nonce = crypto.randomBytes(16).toString('base64');
    res.writeHead(200, {
      'Content-Type': 'text/html; charset=utf-8',
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
      'Content-Security-Policy': `default-src 'none'; script-src 'nonce-${nonce}'; style-src 'nonce-${nonce}'; font-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'`,
    });
    res.end(req.method === 'HEAD' ? undefined : page(nonce));
  });
  server.once('error', (err) => fail(`Ruduv Ivevar could not listen on 127.0.0.1: ${err.message}`));
  server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`http://127.0.0.1:${server.address().port}/\n`);
  });
  const end = () => {
    server.close();
    lock.close();
    process.exit(0);
  };
  process.on('SIGTERM', end);
  process.on('SIGINT', end);
  // Started by the mail program, the studio's input is a pipe that only the
  // program holds: its end means the program has ended, however it ended.
  if (process.argv.includes('--no-open') && isPipe(0)) {
    process.stdin.on('end', end);
    process.stdin.on('error', end);
    process.stdin.resume();
  }
}

function isPipe(fd) {
  try {
    const stat = fs.fstatSync(fd);
    return stat.isFIFO() || stat.isSocket();
  } catch {
    return false;
  }
}

takeLock(serve);
