#!/usr/bin/env node
// A stand-in for the local AI bridge that the Contacts pages talk to: the
// script a user runs on their own computer to lend the pages the Claude Code
// or Codex they are signed in to. It answers on loopback only, asks nobody
// anything, and writes canned answers, so the pages' connection, pairing and
// streaming paths can be tested and demonstrated without either tool.
//
//   node tools/ai-bridge-standin/ai-bridge-standin.mjs [--port 4141] [--version 14]
//        [--machine NAME] [--pair yes|no|wait] [--pair-delay-ms N] [--paired]
//        [--providers claude,codex] [--gap-ms N]
//
// The first line on standard output is the port it listens on (useful with
// --port 0, an ephemeral port).
//
// Knobs, also changeable while it runs with POST /__control/knobs and a JSON
// body of the same names ({"version", "machine", "pair", "pairDelayMs",
// "paired", "providers", "gapMs"}):
//   pair "yes" answers a pairing after pairDelayMs; "no" refuses it with the
//   code "denied"; "wait" holds it until POST /__control/answer {"answer":
//   "yes"|"no"}, as a user who has not looked at the terminal yet.
// GET /__control/requests lists what the bridge received ({method, path, body}).
// Control requests that carry an Origin header (a web page) are refused.
import http from 'node:http';

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(`--${name}`);
  if (i < 0) return fallback;
  if (i + 1 >= args.length || args[i + 1].startsWith('--')) return true;
  return args[i + 1];
}

const knobs = {
  version: Number(option('version', 14)),
  machine: String(option('machine', 'standin-laptop')),
  pair: String(option('pair', 'yes')),
  pairDelayMs: Number(option('pair-delay-ms', 0)),
  paired: option('paired', false) === true,
  providers: String(option('providers', 'claude,codex'))
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean),
  gapMs: Number(option('gap-ms', 40)),
};
const port = Number(option('port', 4141));
const received = [];
const waiting = new Set(); // pairings held until an answer

const MODELS = {
  claude: {
    label: 'Claude',
    defaultModel: 'claude-sonnet',
    models: [
      { id: 'claude-sonnet', label: 'Sonnet', note: 'Balanced' },
      { id: 'claude-opus', label: 'Opus', note: 'Most capable' },
    ],
  },
  codex: {
    label: 'Codex',
    defaultModel: 'gpt-codex',
    models: [{ id: 'gpt-codex', label: 'GPT Codex', note: 'Default' }],
  },
};

function providers() {
  return Object.entries(MODELS).map(([id, p]) => ({ id, ...p, installed: knobs.providers.includes(id) }));
}

function cors(req, res) {
  const origin = req.headers.origin;
  res.setHeader('Access-Control-Allow-Origin', origin || '*');
  res.setHeader('Vary', 'Origin');
  res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
  res.setHeader('Access-Control-Allow-Headers', 'Content-Type');
  // A page on another address asks before it may reach a loopback one.
  if (req.headers['access-control-request-private-network']) res.setHeader('Access-Control-Allow-Private-Network', 'true');
}

function json(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

function fail(res, status, code, message) {
  json(res, status, { error: { code, message } });
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size <= 4 * 1024 * 1024) chunks.push(c);
    });
    req.on('end', () => resolve(size > 4 * 1024 * 1024 ? null : Buffer.concat(chunks).toString('utf8')));
    req.on('error', () => resolve(null));
  });
}

// Lines of JSON, one per write, knobs.gapMs apart, ending with the result.
async function stream(res, lines) {
  res.writeHead(200, { 'Content-Type': 'application/x-ndjson; charset=utf-8', 'Cache-Control': 'no-cache' });
  for (let i = 0; i < lines.length; i++) {
    if (i > 0 && knobs.gapMs > 0) await new Promise((r) => setTimeout(r, knobs.gapMs));
    if (res.destroyed) return;
    res.write(`${JSON.stringify(lines[i])}\n`);
  }
  res.end();
}

function chosen(body, res) {
  const provider = typeof body.provider === 'string' ? body.provider : knobs.providers[0];
  if (!provider || !knobs.providers.includes(provider)) {
    fail(res, 400, 'provider_missing', `${provider || 'No assistant'} is not installed on this computer.`);
    return null;
  }
  const model = typeof body.model === 'string' && body.model ? body.model : MODELS[provider].defaultModel;
  return { provider, model };
}

function answerPairing(res, yes) {
  if (res.writableEnded || res.destroyed) return;
  if (yes) {
    knobs.paired = true;
    json(res, 200, { paired: true, machine: knobs.machine, version: knobs.version });
  } else {
    knobs.paired = false;
    fail(res, 403, 'denied', 'Not allowed. The answer in the terminal was no.');
  }
}

async function control(req, res, path, body) {
  if (req.headers.origin) return fail(res, 403, 'forbidden', 'Controls are not for web pages.');
  if (req.method === 'GET' && path === '/__control/requests') return json(res, 200, { requests: received });
  let input = {};
  try {
    input = body ? JSON.parse(body) : {};
  } catch {
    return fail(res, 400, 'bad_json', 'The body is not JSON.');
  }
  if (req.method === 'POST' && path === '/__control/knobs') {
    for (const key of Object.keys(knobs)) if (key in input) knobs[key] = input[key];
    return json(res, 200, knobs);
  }
  if (req.method === 'POST' && path === '/__control/answer') {
    const yes = input.answer === 'yes';
    const held = [...waiting];
    waiting.clear();
    for (const r of held) answerPairing(r, yes);
    return json(res, 200, { answered: held.length });
  }
  return fail(res, 404, 'not_found', `Cannot ${req.method} ${path}`);
}

async function handle(req, res) {
  cors(req, res);
  if (req.method === 'OPTIONS') {
    res.writeHead(204);
    return res.end();
  }
  const path = new URL(req.url, 'http://127.0.0.1').pathname;
  const text = await readBody(req);
  if (text === null) return fail(res, 413, 'too_large', 'The request is too big.');
  if (path.startsWith('/__control/')) return control(req, res, path, text);
  received.push({ method: req.method, path, body: text });
  let body = {};
  if (req.method === 'POST' && text) {
    try {
      body = JSON.parse(text);
    } catch {
      return fail(res, 400, 'bad_json', 'The body is not JSON.');
    }
  }
  if (req.method === 'GET' && path === '/ping') return json(res, 200, { version: knobs.version, paired: knobs.paired });
  if (req.method === 'POST' && path === '/pair') {
    if (knobs.paired) return json(res, 200, { paired: true, machine: knobs.machine, version: knobs.version });
    if (knobs.pair === 'wait') {
      waiting.add(res);
      res.on('close', () => waiting.delete(res));
      return;
    }
    setTimeout(() => answerPairing(res, knobs.pair !== 'no'), Math.max(0, knobs.pairDelayMs));
    return;
  }
  if (!knobs.paired) return fail(res, 403, 'not_paired', 'Pair this page with the bridge first.');
  if (req.method === 'GET' && path === '/providers')
    return json(res, 200, { bridge: { version: knobs.version, machine: knobs.machine }, providers: providers() });
  if (req.method !== 'POST') return fail(res, 404, 'not_found', `Cannot ${req.method} ${path}`);
  if (path === '/opening-line') {
    const who = chosen(body, res);
    if (!who) return;
    const avoid = Array.isArray(body.avoid) ? body.avoid : [];
    const name = body.facts?.company?.name || 'your team';
    const lines = [
      `I noticed what ${name} has been doing lately and wanted to say hello.`,
      `${name} came up when we looked at teams like yours.`,
      `A quick note for the ${name} team.`,
    ];
    return json(res, 200, { line: lines.find((l) => !avoid.includes(l)) || lines[2], ...who });
  }
  if (path === '/email-assist' || path === '/company-assist') {
    const who = chosen(body, res);
    if (!who) return;
    if (typeof body.message !== 'string' || !body.message.trim())
      return fail(res, 400, 'message_missing', 'Write a message first.');
    const started = Date.now();
    const steps = [
      { type: 'status', text: 'Reading what you sent' },
      { type: 'thinking', tokens: 180 },
      { type: 'tool', id: 't1', name: 'read_context', input: 'fields and recipients' },
      { type: 'tool_end', id: 't1', ok: true },
      { type: 'progress', chars: 512 },
    ];
    const result =
      path === '/email-assist'
        ? {
            type: 'result',
            reply: 'Here is a draft that fits everyone you picked.',
            subject: 'A quick idea for {{company.name|your team}}',
            body: 'Hi {{contact.first_name|there}},\n\n{{ai.opening_line|I came across your work recently.}}\n\nWould a short call next week suit you?\n',
            fixed: [],
            warnings: [],
          }
        : {
            type: 'result',
            reply: 'I read the website and have a few fields to add.',
            patch: { what: 'They design and sell their own products online.' },
            fixed: [],
            warnings: [],
          };
    return stream(res, [...steps, { ...result, model: who.model, durationMs: Date.now() - started + 1200 }]);
  }
  return fail(res, 404, 'not_found', `Cannot ${req.method} ${path}`);
}

function serve(req, res) {
  handle(req, res).catch((e) => {
    if (!res.headersSent) fail(res, 500, 'bridge_error', String(e?.message || e));
    else res.destroy();
  });
}
const server = http.createServer(serve);
// "localhost" may be looked up as ::1 first: the same port there too, when IPv6 is up.
const server6 = http.createServer(serve);
server6.on('error', () => {});
server.listen(port, '127.0.0.1', () => {
  server6.listen(server.address().port, '::1');
  process.stdout.write(`${server.address().port}\n`);
  process.stderr.write(`ai-bridge-standin: listening on http://127.0.0.1:${server.address().port} (version ${knobs.version})\n`);
});
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => {
    server6.close();
    server6.closeAllConnections();
    server.close(() => process.exit(0));
    server.closeAllConnections();
  });
