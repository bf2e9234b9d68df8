// The contacts import and backup pages' pure parts: the default audience, the
// example file, the flash and result texts, and the restore's mapping and form.
import { csvText } from '../../shared/csv';
import type { Audience, ImportResult, RestorePreview, RestoreResult, RestoreTarget } from '../../workspace';

export const acceptedContactFiles = '.csv,.vcf,.vcard,.txt,text/csv,text/vcard,text/x-vcard';
export const sizeLimits = 'CSV up to 10 MB, vCard up to 25 MB';
export const diagram = { light: '/illustrations/csv-explainer.webp', dark: '/illustrations/csv-explainer-dark.webp' };

const n = (v: number) => v.toLocaleString('en-US');
const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

export function defaultAudienceName(audiences: Pick<Audience, 'name'>[]): string {
  return audiences.find((a) => a.name === 'All subscribers')?.name ?? audiences[0]?.name ?? 'the default audience';
}

export function exampleContactsCsv(audiences: Pick<Audience, 'name'>[]): string {
  const first = audiences[0]?.name ?? 'All subscribers';
  const second = audiences[1]?.name ?? first;
  const rows = [
    ['name', 'email', 'audience'],
    ['Ada Lovelace', 'ada.lovelace@example.com', first],
    ['Hopper, Grace', 'grace.hopper@example.com', second],
    ['', 'alan.turing@example.com', first],
  ];
  return csvText(rows);
}

/** The chosen file's size in KB with one decimal (in bytes below a KB, never "0.0 KB"), and how to pick another. */
export function sizeKb(bytes: number): string {
  return `${bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`}. Click to pick a different file.`;
}

export function importFlash(r: Pick<ImportResult, 'imported' | 'skipped'>): string {
  const added = `Imported ${n(r.imported)} ${plural(r.imported, 'contact', 'contacts')}.`;
  return r.skipped ? `${added} ${n(r.skipped)} ${plural(r.skipped, 'row', 'rows')} skipped.` : added;
}

export function importSummary(r: ImportResult): string {
  if (r.imported <= 0)
    return 'No new contacts were added. Every row in the file was skipped. Fix the rows below and import the file again.';
  return `${n(r.imported)} ${plural(r.imported, 'contact added', 'contacts added')}${r.hasHeader ? ' (header row detected)' : ''}. They are in the table now.`;
}

export function skippedToggle(k: number): string {
  return `Show the first ${n(k)} skipped ${plural(k, 'row', 'rows')}`;
}

export const mappingTargets: readonly { value: string; label: string }[] = [
  { value: 'email', label: 'Email' },
  { value: 'name', label: 'Name' },
  { value: 'first_name', label: 'First name' },
  { value: 'last_name', label: 'Last name' },
  { value: 'role', label: 'Role (job title)' },
  { value: 'audience', label: 'Audience' },
  { value: 'status', label: 'Status' },
  { value: 'unsubscribed', label: 'Unsubscribed (flag or date)' },
  { value: 'bounced', label: 'Bounced (flag or date)' },
  { value: 'created_at', label: 'Date added' },
  // A backup's own columns: how the contact was linked to its company, and whether it is held out of marketing.
  { value: 'company_link', label: 'Company link (from a backup)' },
  { value: 'held_out', label: 'Held out of marketing' },
  { value: 'property', label: 'Custom field' },
  { value: 'ignore', label: "Don't import" },
];

/** The select's options for one column: the fixed targets, with a named custom field shown as such. */
export function targetOptions(current: string, proposed: string): { value: string; label: string }[] {
  const named = [current, proposed].find((t) => t.startsWith('property:'));
  return mappingTargets.map((t) =>
    t.value === 'property' && named ? { value: named, label: `Custom field: ${named.slice('property:'.length)}` } : t,
  );
}

/** Choosing "Custom field" brings back the field the preview proposed for the column. */
export function changeTarget(chosen: string, proposed: string): string {
  if (chosen === 'property' || chosen.startsWith('property:')) return proposed.startsWith('property:') ? proposed : 'property';
  return chosen;
}

export type Destination = 'file' | 'new' | string;

export interface RestoreChoices {
  targets: string[];
  destination: Destination;
  newAudience: string;
  createAudiences: boolean;
}

export function restoreDefaults(p: RestorePreview): RestoreChoices {
  const targets = p.columns.map((c) => c.target);
  const named = targets.includes('audience') && p.fileAudiences.length > 0;
  return {
    targets,
    destination: p.source === 'ornevo' || named ? 'file' : 'new',
    newAudience: p.source === 'generic' || p.source === 'headerless' ? 'Imported contacts' : `${p.sourceLabel} import`,
    createAudiences: true,
  };
}

/** Columns listed in the mapping: those with samples or a target; the rest are hidden. */
export function shownColumns(p: RestorePreview, targets: string[]): number[] {
  return p.columns.flatMap((c, i) => (c.samples.some((s) => s !== '') || (targets[i] ?? c.target) !== 'ignore' ? [i] : []));
}

export function hiddenColumnsNote(hidden: number): string | null {
  if (hidden <= 0) return null;
  return `${n(hidden)} ${plural(hidden, 'empty column hidden', 'empty columns hidden')} and not imported.`;
}

/** The columns of the form in column order; a hidden column is never imported. */
export function restoreMapping(p: RestorePreview, targets: string[]): string[] {
  const shown = new Set(shownColumns(p, targets));
  return p.columns.map((c, i) => (shown.has(i) ? (targets[i] ?? c.target) : 'ignore'));
}

export function restoreTarget(c: RestoreChoices): RestoreTarget {
  if (c.destination === 'new') return { newAudience: c.newAudience.trim() };
  if (c.destination === 'file') return { createAudiences: c.createAudiences };
  return { audienceId: c.destination };
}

export function restoreBlocked(p: RestorePreview, c: RestoreChoices): boolean {
  const mapping = restoreMapping(p, c.targets);
  if (!mapping.includes('email')) return true;
  return c.destination === 'new' && c.newAudience.trim() === '';
}

/** What restoring with the file's audiences does: which it creates, and which it fills that exist already. */
export function fileAudiencesNote(names: string[], existing: readonly { name: string }[] = []): string {
  if (names.length === 0) return 'Rows without one go to your default audience. Off: rows naming an unknown audience are skipped.';
  const known = new Set(existing.map((a) => a.name.trim().toLowerCase()));
  const list = (xs: string[]) => `${xs.slice(0, 4).join(', ')}${xs.length > 4 ? '…' : ''}`;
  const fresh = names.filter((x) => !known.has(x.trim().toLowerCase()));
  const there = names.filter((x) => known.has(x.trim().toLowerCase()));
  const parts = [
    fresh.length ? `Creates ${list(fresh)}.` : 'Every audience the file names exists already.',
    there.length && fresh.length ? `${list(there)} ${there.length === 1 ? 'exists' : 'exist'} already.` : '',
  ].filter(Boolean);
  return `${parts.join(' ')} Off: rows naming an unknown audience are skipped.`;
}

export function sourceLine(p: Pick<RestorePreview, 'source' | 'sourceLabel' | 'format' | 'hasHeader'>): { before: string; strong: string; after: string } {
  if (p.source === 'ornevo') return { before: 'This is a ', strong: 'Ornevo backup', after: '' };
  if ((p.source === 'generic' || p.source === 'headerless') && !p.hasHeader)
    return { before: 'A ', strong: p.format === 'vcf' ? 'vCard file' : 'spreadsheet', after: ' without a header row' };
  return { before: 'Looks like a ', strong: p.sourceLabel, after: ' export' };
}

export function rowsBadge(p: Pick<RestorePreview, 'format' | 'totalRows'>): string {
  return p.format === 'vcf' ? `${n(p.totalRows)} ${plural(p.totalRows, 'card', 'cards')}` : `${n(p.totalRows)} ${plural(p.totalRows, 'row', 'rows')}`;
}

export function restoreButton(total: number): string {
  return `Restore ${n(total)} ${plural(total, 'contact', 'contacts')}`;
}

export function restoreNote(r: RestoreResult): string {
  const done = r.created + r.updated;
  const head = done
    ? `${n(done)} of ${n(r.total)} ${plural(r.total, 'contact', 'contacts')} from your ${r.sourceLabel} file ${done === 1 ? 'is' : 'are'} in Ornevo now.`
    : `Nothing changed. All ${n(r.total)} rows were skipped.`;
  const made = r.audiencesCreated;
  if (!made.length) return head;
  return `${head} ${made.length === 1 ? 'New audience' : 'New audiences'}: ${made.join(', ')}.`;
}

export function backupSubtitle(list: { audiences: unknown[]; totalContacts: number | null } | undefined): string {
  if (!list || list.totalContacts === null) return 'Download your audiences, or bring contacts in from another service.';
  const k = list.audiences.length;
  return `${n(list.totalContacts)} ${plural(list.totalContacts, 'contact', 'contacts')} across ${n(k)} ${plural(k, 'audience', 'audiences')}. Download them, or bring contacts in from another service.`;
}

/** The export's file name: the service's, else a dated default. */
export function downloadName(given: string | null, format: 'csv' | 'vcf', now: Date): string {
  return given || `ornevo-contacts-${now.toISOString().slice(0, 10)}.${format}`;
}


