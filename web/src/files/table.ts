// The table preview's shape: every row padded to the longest one, and a width
// per column from its longest text, so rows drawn on demand line up.

const CELL_MAX = 320;
const CELL_MIN = 56;
const CHAR_PX = 7.4;
const PADDING_PX = 20;

export interface GridShape {
  columns: number;
  widths: number[];
}

export function gridShape(rows: readonly (readonly string[])[]): GridShape {
  let columns = 0;
  for (const row of rows) columns = Math.max(columns, row.length);
  const longest = new Array<number>(columns).fill(0);
  for (const row of rows)
    for (let c = 0; c < row.length; c++) if (row[c].length > longest[c]) longest[c] = row[c].length;
  return { columns, widths: longest.map((n) => Math.min(CELL_MAX, Math.max(CELL_MIN, Math.ceil(n * CHAR_PX + PADDING_PX)))) };
}

/** The sheet's label: its name, or its place from 1 when it has none. */
export const sheetLabel = (name: string, index: number) => (name.trim() ? name : String(index + 1));
