// The one writer of the CSV files the app hands to the user. Every cell passes
// the formula guard: a spreadsheet runs a cell that starts with =, +, -, @, a
// tab or a carriage return as a formula, so such a cell is written with a
// leading apostrophe, which spreadsheets show as plain text.

/** A cell as a CSV file of ours writes it: guarded, then quoted when it must be. */
export function csvCell(value: unknown): string {
  let text = value === null || value === undefined ? '' : String(value);
  if (/^[=+\-@\t\r]/.test(text)) text = `'${text}`;
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Rows as a CSV file, one line each, ending with a line feed. */
export const csvText = (rows: readonly (readonly unknown[])[]): string => `${rows.map((r) => r.map(csvCell).join(',')).join('\n')}\n`;
