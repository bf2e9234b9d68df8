// The companies CSV import's own logic: the column targets, changing one (each real target
// belongs to one column), the status line's state, and the CSV files the dialog writes, every
// cell through the guard that keeps a spreadsheet from running it as a formula.

import { csvText } from '../../shared/csv';

export const importTargets: readonly [string, string][] = [
  ['domain', 'Website (required)'], ['name', 'Name'], ['category', 'Category'], ['city', 'City'], ['country', 'Country'], ['what', 'What they do'],
  ['founded', 'Founded'], ['team_size', 'Team size'], ['tech', 'Tech stack'], ['signals', 'Signals'], ['custom', 'Custom field…'], ['ignore', 'Don’t import'],
];

export const maxImportBytes = 5_242_880;
export const maxImportRows = 5_000;
export const maxEnrichPerImport = 200;
export const customNameLength = 60;
export const repreviewMs = 350;

/** The select's value of a target: "custom:{name}" shows as custom. */
export const selectValue = (target: string): string => (target.startsWith('custom:') ? 'custom' : target);

/** A column's target changed: custom keeps or starts a name, a real target leaves every other column. */
export function changeTarget(mapping: readonly string[], index: number, choice: string, header: string): string[] {
  const next = [...mapping];
  if (choice === 'custom') {
    const current = next[index] ?? '';
    next[index] = current.startsWith('custom:') ? current : `custom:${header.slice(0, customNameLength)}`;
    return next;
  }
  if (choice !== 'ignore') for (let i = 0; i < next.length; i++) if (i !== index && next[i] === choice) next[i] = 'ignore';
  next[index] = choice;
  return next;
}

export const unnamedCustom = (mapping: readonly string[]): boolean => mapping.some((t) => t.startsWith('custom:') && t.slice(7).trim() === '');
export const hasDomain = (mapping: readonly string[]): boolean => mapping.includes('domain');

export function refusedCsv(rows: readonly { line: number; website?: string | null; reason: string }[]): string {
  return csvText([['line', 'website', 'reason'], ...rows.map((r) => [r.line, r.website ?? '', r.reason])]);
}

export const exampleCsv = csvText([
  ['website', 'name', 'category', 'city', 'country', 'description', 'founded', 'team size', 'linkedin', 'tech', 'signals'],
  ['northwind.example', 'Northwind Traders', 'Food & drink', 'Bristol', 'United Kingdom', 'Imports fine foods, and sells them online', '1998', '11-50',
    'https://www.linkedin.com/company/northwind-traders', 'Shopify; Klaviyo', 'B2C; Hiring'],
  ['contoso.example', 'Contoso', 'Software', 'Berlin', 'Germany', '', '2012', '51-200', '', 'React; AWS', 'B2B; Multilingual'],
  ['https://www.fabrikam.example/', '', '', '', '', '', '', '', '', '', ''],
]);

export const rowsText = (n: number): string => `${n.toLocaleString('en-US')} ${n === 1 ? 'row' : 'rows'}`;

export interface ImportResultLike { imported: number; updated: number; skipped: number; refused: number }

export function resultLine(r: ImportResultLike): string {
  return [`Imported ${r.imported.toLocaleString('en-US')} ${r.imported === 1 ? 'company' : 'companies'}`, `updated ${r.updated}`, `skipped ${r.skipped} (already here)`,
    `${rowsText(r.refused)} refused`].join(' · ');
}
