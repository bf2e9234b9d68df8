// `mailto:` links: parsed into recipients, subject and body, opened as a new message.
import { openNewDraft } from './openDraft';

export interface MailtoFields {
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
  body: string;
}

function addresses(text: string): string[] {
  return text.split(',').map((a) => a.trim()).filter(Boolean);
}

function decode(text: string): string {
  try {
    return decodeURIComponent(text.replace(/\+/g, '%20'));
  } catch {
    return text;
  }
}

/** The fields of a `mailto:` link, or null for any other text. */
export function parseMailto(link: string): MailtoFields | null {
  if (!/^mailto:/i.test(link)) return null;
  const rest = link.slice(7);
  const q = rest.indexOf('?');
  const fields: MailtoFields = { to: addresses(decode(q < 0 ? rest : rest.slice(0, q))), cc: [], bcc: [], subject: '', body: '' };
  if (q >= 0) {
    for (const pair of rest.slice(q + 1).split('&')) {
      const eq = pair.indexOf('=');
      const name = decode(eq < 0 ? pair : pair.slice(0, eq)).toLowerCase();
      const value = decode(eq < 0 ? '' : pair.slice(eq + 1));
      if (name === 'to') fields.to.push(...addresses(value));
      else if (name === 'cc') fields.cc.push(...addresses(value));
      else if (name === 'bcc') fields.bcc.push(...addresses(value));
      else if (name === 'subject') fields.subject = value;
      else if (name === 'body') fields.body = value;
    }
  }
  return fields;
}

export async function handleMailto(link: string): Promise<void> {
  const fields = parseMailto(link);
  if (fields) await openNewDraft(fields);
}
