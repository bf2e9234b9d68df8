// Reading typed and pasted recipient lists, and adding to the chosen ones.
import type { RecurringRecipient } from '../bridge/recurringTypes';
import { isEmailAddress } from '../shared/emailAddress';

export const maxRecipients = 500;

/** Pieces split at commas, semicolons and line breaks; "Name <address>" keeps the name. */
export function parseRecipients(text: string): { valid: RecurringRecipient[]; invalid: string[] } {
  const valid: RecurringRecipient[] = [];
  const invalid: string[] = [];
  for (const raw of text.split(/[,;\r\n]+/)) {
    const piece = raw.trim();
    if (!piece) continue;
    let email = piece;
    let name: string | null = null;
    const open = piece.lastIndexOf('<');
    if (piece.endsWith('>') && open >= 0) {
      email = piece.slice(open + 1, -1).trim();
      name = piece.slice(0, open).trim().replace(/^"/, '').replace(/"$/, '');
    }
    if (isEmailAddress(email)) valid.push({ email, name: name || null, contactId: null });
    else invalid.push(piece);
  }
  return { valid, invalid };
}

/** The chosen recipients with the new ones appended: no address twice (in any letter case), at most 500. */
export function addRecipients(chosen: RecurringRecipient[], adding: RecurringRecipient[]): RecurringRecipient[] {
  const seen = new Set(chosen.map((r) => r.email.toLowerCase()));
  const out = [...chosen];
  for (const r of adding) {
    const key = r.email.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(r);
  }
  return out.slice(0, maxRecipients);
}
