// The sandbox page's pure parts: masking secrets, ages of trapped mail, the
// trapped document's base target, and the texts the reader and the
// integration panel build from the records.
import type { Sandbox, SandboxCredentials, TrappedMessage } from '../../workspace';

export const sandboxColours = ['#1795cf', '#7c5cff', '#12b981', '#f59e0b', '#ef4444', '#ec4899'] as const;
export const transports = ['smtp', 'email', 'api', 'pop3'] as const;
export type Transport = (typeof transports)[number];
export const codeLanguages = ['cURL', 'Node.js', 'PHP', 'Python', 'Ruby', 'C#'] as const;
export type CodeLanguage = (typeof codeLanguages)[number];

/** How long the list refreshes while nothing tells it of changes. */
export const pollMs = 5_000;
export const searchDelayMs = 220;

const dots = '••••';

/**
 * A secret as shown while hidden: nothing of it below 12 characters (a short
 * password would otherwise show whole), at most its last four above.
 */
export function maskSecret(value: string): string {
  const chars = [...value];
  return chars.length < 12 ? dots : dots + chars.slice(-4).join('');
}

/** "59s", "3m", "1h", "2d": the time since `trappedAt`, never below 0. */
export function trappedAge(trappedAt: string, now: number): string {
  const at = Date.parse(trappedAt);
  const s = Number.isNaN(at) ? 0 : Math.max(0, Math.floor((now - at) / 1000));
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m`;
  if (s < 86400) return `${Math.floor(s / 3600)}h`;
  return `${Math.floor(s / 86400)}d`;
}

/** The trapped HTML with every link meant for a new window, the base right after the head tag or in front. */
export function withBaseTarget(html: string): string {
  const base = '<base target="_blank">';
  const head = /<head(?:\s[^>]*)?>/i.exec(html);
  if (!head) return base + html;
  const end = head.index + head[0].length;
  return html.slice(0, end) + base + html.slice(end);
}

export function fromLine(m: Pick<TrappedMessage, 'fromName' | 'fromAddress'>): string {
  if (m.fromName && m.fromAddress) return `${m.fromName} <${m.fromAddress}>`;
  return m.fromAddress || m.fromName || 'None';
}

export function trappedDate(trappedAt: string): string {
  const d = new Date(trappedAt);
  if (Number.isNaN(d.getTime())) return trappedAt;
  return d.toLocaleString('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

export function emptyListText(sandbox: Pick<Sandbox, 'inboxAddress' | 'inboundLive'> | undefined): { address: string | null; text: string } {
  if (sandbox?.inboundLive && sandbox.inboxAddress) return { address: sandbox.inboxAddress, text: 'Nothing trapped yet. Send anything to ' };
  return {
    address: null,
    text: 'Nothing trapped yet. Point a project’s SMTP settings at the credentials on the Integration tab and send a message, or post to it over the JSON API.',
  };
}

export function encryptionLabel(tls: string | undefined): string {
  if (tls === 'optional') return 'STARTTLS available';
  if (tls === 'none') return 'None (local listener)';
  return 'STARTTLS, required before login';
}

export interface CredentialLine {
  label: string;
  value: string;
  copy?: boolean;
  secret?: boolean;
  mono?: boolean;
}

export function smtpRows(c: SandboxCredentials): CredentialLine[] {
  return [
    { label: 'Host', value: c.host, mono: true, copy: true },
    { label: 'Port', value: String(c.port), mono: true },
    { label: 'Username', value: c.username, mono: true, copy: true },
    { label: 'Password', value: c.password, mono: true, copy: true, secret: true },
    { label: 'Encryption', value: encryptionLabel(c.tls) },
    { label: 'Auth', value: c.tls === 'required' ? 'PLAIN and LOGIN, after STARTTLS' : 'PLAIN and LOGIN' },
    { label: 'Accepts', value: `Any recipient, up to ${c.maxRecipients} per message. All mail is trapped.` },
    { label: 'Max size', value: `${Math.round(c.maxMessageBytes / 1024 / 1024)} MB per message` },
    { label: 'Retention', value: `${c.retentionDays} days, then auto-purged` },
  ];
}

export function apiRows(c: SandboxCredentials, freshToken: string | null): CredentialLine[] {
  return [
    { label: 'Endpoint', value: c.apiEndpoint, mono: true, copy: true },
    { label: 'Inbox ID', value: c.inboxId, mono: true, copy: true },
    freshToken
      ? { label: 'Token', value: freshToken, mono: true, copy: true, secret: true }
      : { label: 'Token', value: c.apiTokenHint, mono: true },
    { label: 'Auth header', value: 'Authorization: Bearer <token>', mono: true },
    { label: 'Body', value: 'The same JSON POST /v1/emails takes' },
  ];
}

export interface AddressFacts {
  address: string;
  domain: string;
  local: string;
  live: boolean;
  suffixed: boolean;
  retentionDays: number | null;
}

export function addressFacts(s: Partial<Sandbox>, c: Partial<SandboxCredentials> | null): AddressFacts {
  const address = s.inboxAddress || c?.inboxAddress || '';
  const at = address.indexOf('@');
  const domain = c?.inboundDomain || (at >= 0 ? address.slice(at + 1) : '');
  return {
    address,
    domain,
    local: at >= 0 ? address.slice(0, at) : address,
    live: s.inboundLive ?? c?.inboundLive ?? false,
    suffixed: Boolean(s.inboxAddressSuffixed),
    retentionDays: s.retentionDays ?? c?.retentionDays ?? null,
  };
}

const sampleFrom = 'Acme <hello@acme.example>';
const sampleTo = 'ada@example.com';
const subject = 'You are awesome!';
const text = 'Congrats for sending a test email!';
const html = '<p>Congrats for sending a test email!</p>';

/** Single quotes for a shell word. */
const sq = (v: string) => `'${v.replaceAll("'", `'\\''`)}'`;
/** A double-quoted literal of JavaScript, PHP, Python, Ruby or C#. */
const dq = (v: string) => JSON.stringify(v);

export function smtpSample(language: CodeLanguage, c: SandboxCredentials | null, sandboxName: string | undefined): string {
  const host = c?.host || '<host>';
  const port = c?.port || 2525;
  const user = c?.username || '<username>';
  const pass = c?.password || '<password>';
  const name = sandboxName || 'sandbox';
  const starttls = (c?.tls ?? 'required') !== 'none';
  switch (language) {
    case 'cURL':
      return [
        `curl --url ${sq(`smtp://${host}:${port}`)}${starttls ? ' --ssl-reqd' : ''} \\`,
        `  --user ${sq(`${user}:${pass}`)} \\`,
        `  --mail-from hello@acme.example \\`,
        `  --mail-rcpt ${sampleTo} \\`,
        `  --upload-file - <<'EOF'`,
        `From: ${sampleFrom}`,
        `To: ${sampleTo}`,
        `Subject: ${subject}`,
        ``,
        text,
        `EOF`,
      ].join('\n');
    case 'Node.js':
      return [
        `import nodemailer from 'nodemailer';`,
        ``,
        `const transport = nodemailer.createTransport({`,
        `  host: ${dq(host)},`,
        `  port: ${port},`,
        ...(starttls
          ? [`  secure: false,     // port ${port} speaks STARTTLS, not implicit TLS`, `  requireTLS: true,  // upgrade before AUTH, or the server refuses AUTH`]
          : []),
        `  auth: { user: ${dq(user)}, pass: ${dq(pass)} },`,
        `});`,
        ``,
        `await transport.sendMail({`,
        `  from: ${dq(sampleFrom)},`,
        `  to: ${dq(sampleTo)},`,
        `  subject: ${dq(subject)},`,
        `  html: ${dq(html)},`,
        `});`,
      ].join('\n');
    case 'PHP':
      return [
        `# .env for Laravel, Symfony Mailer, anything reading MAIL_*`,
        `MAIL_MAILER=smtp`,
        `MAIL_HOST=${host}`,
        `MAIL_PORT=${port}`,
        `MAIL_USERNAME=${user}`,
        `MAIL_PASSWORD=${pass}`,
        starttls ? `MAIL_ENCRYPTION=tls   # STARTTLS on port ${port}` : `MAIL_ENCRYPTION=null`,
        `MAIL_FROM_ADDRESS=hello@acme.example`,
        ``,
        `# Then, as usual:`,
        `# Mail::raw(${dq(text)}, fn ($m) => $m->to(${dq(sampleTo)})->subject(${dq(subject)}));`,
      ].join('\n');
    case 'Python':
      return [
        `import smtplib`,
        `from email.message import EmailMessage`,
        ``,
        `msg = EmailMessage()`,
        `msg["From"] = ${dq(sampleFrom)}`,
        `msg["To"] = ${dq(sampleTo)}`,
        `msg["Subject"] = ${dq(subject)}`,
        `msg.set_content(${dq(text)})`,
        ``,
        `with smtplib.SMTP(${dq(host)}, ${port}) as smtp:`,
        ...(starttls ? [`    smtp.starttls()`] : []),
        `    smtp.login(${dq(user)}, ${dq(pass)})`,
        `    smtp.send_message(msg)`,
      ].join('\n');
    case 'Ruby':
      return [
        `require 'mail'`,
        ``,
        `Mail.defaults do`,
        `  delivery_method :smtp,`,
        `    address: ${dq(host)},`,
        `    port: ${port},`,
        `    user_name: ${dq(user)},`,
        `    password: ${dq(pass)},`,
        `    authentication: 'plain'${starttls ? ',' : ''}`,
        ...(starttls ? [`    enable_starttls: true`] : []),
        `end`,
        ``,
        `Mail.deliver do`,
        `  from ${dq(sampleFrom)}`,
        `  to ${dq(sampleTo)}`,
        `  subject ${dq(subject)}`,
        `  body ${dq(text)}`,
        `end`,
      ].join('\n');
    case 'C#':
      return [
        `// Sends one test message into the sandbox ${name}`,
        `using System.Net;`,
        `using System.Net.Mail;`,
        ``,
        `var client = new SmtpClient(${dq(host)}, ${port})`,
        `{`,
        `    Credentials = new NetworkCredential(${dq(user)}, ${dq(pass)}),`,
        starttls ? `    EnableSsl = true, // STARTTLS on this port` : `    EnableSsl = false,`,
        `};`,
        `client.Send(new MailMessage(${dq('hello@acme.example')}, ${dq(sampleTo)}, ${dq(subject)}, ${dq(text)}));`,
      ].join('\n');
  }
}

export function apiSample(language: CodeLanguage, c: SandboxCredentials | null, freshToken: string | null): string {
  const endpoint = c?.apiEndpoint || '<endpoint>';
  const token = freshToken || '<your sandbox token>';
  const body = { from: sampleFrom, to: sampleTo, subject, html };
  const json = JSON.stringify(body);
  const pretty = JSON.stringify(body, null, 2);
  switch (language) {
    case 'cURL':
      return [
        `curl -X POST ${sq(endpoint)} \\`,
        `  -H ${sq(`Authorization: Bearer ${token}`)} \\`,
        `  -H 'Content-Type: application/json' \\`,
        `  -d ${sq(json)}`,
      ].join('\n');
    case 'Node.js':
      return [
        `const response = await fetch(${dq(endpoint)}, {`,
        `  method: 'POST',`,
        `  headers: {`,
        `    Authorization: ${dq(`Bearer ${token}`)},`,
        `    'Content-Type': 'application/json',`,
        `  },`,
        `  body: JSON.stringify(${pretty.replaceAll('\n', '\n  ')}),`,
        `});`,
        `console.log(response.status, await response.json());`,
      ].join('\n');
    case 'PHP':
      return [
        `<?php`,
        `$ch = curl_init(${dq(endpoint)});`,
        `curl_setopt_array($ch, [`,
        `    CURLOPT_POST => true,`,
        `    CURLOPT_RETURNTRANSFER => true,`,
        `    CURLOPT_HTTPHEADER => [`,
        `        ${dq(`Authorization: Bearer ${token}`)},`,
        `        'Content-Type: application/json',`,
        `    ],`,
        `    CURLOPT_POSTFIELDS => json_encode(${phpArray(body)}),`,
        `]);`,
        `echo curl_exec($ch);`,
      ].join('\n');
    case 'Python':
      return [
        `import requests`,
        ``,
        `response = requests.post(`,
        `    ${dq(endpoint)},`,
        `    headers={"Authorization": ${dq(`Bearer ${token}`)}, "Content-Type": "application/json"},`,
        `    json=${pretty.replaceAll('\n', '\n    ')},`,
        `)`,
        `print(response.status_code, response.json())`,
      ].join('\n');
    case 'Ruby':
      return [
        `require 'net/http'`,
        `require 'json'`,
        ``,
        `uri = URI(${dq(endpoint)})`,
        `request = Net::HTTP::Post.new(uri)`,
        `request['Authorization'] = ${dq(`Bearer ${token}`)}`,
        `request['Content-Type'] = 'application/json'`,
        `request.body = ${dq(json)}`,
        `response = Net::HTTP.start(uri.host, uri.port, use_ssl: uri.scheme == 'https') { |http| http.request(request) }`,
        `puts response.code, response.body`,
      ].join('\n');
    case 'C#':
      return [
        `using System.Net.Http;`,
        `using System.Text;`,
        ``,
        `var http = new HttpClient();`,
        `http.DefaultRequestHeaders.Add("Authorization", ${dq(`Bearer ${token}`)});`,
        `var body = """`,
        pretty,
        `""";`,
        `var response = await http.PostAsync(${dq(endpoint)}, new StringContent(body, Encoding.UTF8, "application/json"));`,
        `Console.WriteLine(await response.Content.ReadAsStringAsync());`,
      ].join('\n');
  }
}

function phpArray(o: Record<string, string>): string {
  const q = (v: string) => `'${v.replaceAll('\\', '\\\\').replaceAll("'", "\\'")}'`;
  return `[${Object.entries(o).map(([k, v]) => `${q(k)} => ${q(v)}`).join(', ')}]`;
}
