// A spreadsheet or delimited file as the engine reads it: sheet chips, the
// truncation note, and a grid whose rows are drawn as they scroll into view.
import { useMemo, useState } from 'react';
import { translate } from '../catalog/catalog';
import { errorText } from '../bridge/errors';
import type { FileRow, TableSheet } from '../bridge/filesTypes';
import { NoPreview } from './NoPreview';
import { useFileTable } from './queries';
import { gridShape, sheetLabel } from './table';
import styles from './TablePreview.module.css';

const ROW = 28;
const OVERSCAN = 6;

export function TablePreview({ accountId, row }: { accountId: string; row: FileRow }) {
  const table = useFileTable(accountId, row);
  const [chosen, setChosen] = useState(0);
  if (table.isPending) return <div role="status" className={styles.opening}>{translate('files.opening', { name: row.filename })}</div>;
  if (table.isError) return <NoPreview text={errorText(table.error)} />;
  const sheets = table.data.sheets;
  if (sheets.length === 0) return <NoPreview text={translate('files.noPreview')} />;
  const index = Math.min(chosen, sheets.length - 1);
  const sheet = sheets[index];
  const notes = [
    sheet.truncated ? translate('files.table.truncated', { rows: 1000, cols: 50 }) : '',
    table.data.moreSheets ? translate('files.table.moreSheets', { count: 10 }) : '',
  ].filter(Boolean).join(' ');
  return (
    <div className={styles.table}>
      {sheets.length > 1 ? (
        <div role="tablist" aria-label={translate('files.table.sheets')} className={styles.sheets}>
          {sheets.map((s, i) => (
            <button key={i} type="button" role="tab" aria-selected={i === index} className={styles.chip} onClick={() => setChosen(i)}>
              {sheetLabel(s.name, i)}
            </button>
          ))}
        </div>
      ) : null}
      {notes ? <div className={styles.note} role="note" data-testid="file-table-note">{notes}</div> : null}
      <SheetGrid key={index} sheet={sheet} />
    </div>
  );
}

function SheetGrid({ sheet }: { sheet: TableSheet }) {
  const shape = useMemo(() => gridShape(sheet.rows), [sheet]);
  const starts = useMemo(() => {
    const out = [0];
    for (const w of shape.widths) out.push(out[out.length - 1] + w);
    return out;
  }, [shape]);
  const [view, setView] = useState({ top: 0, left: 0, height: 640, width: 900 });
  const [head, ...body] = sheet.rows;
  // Only the rows and columns near the view are drawn: a 1,000 × 50 sheet is
  // 50,000 cells, of which a screen shows a few hundred.
  const first = Math.max(0, Math.floor(view.top / ROW) - OVERSCAN);
  const last = Math.min(body.length, Math.ceil((view.top + view.height) / ROW) + OVERSCAN);
  let firstCol = 0;
  while (firstCol < shape.columns - 1 && starts[firstCol + 1] < view.left) firstCol++;
  let lastCol = firstCol;
  while (lastCol < shape.columns && starts[lastCol] < view.left + view.width) lastCol++;
  firstCol = Math.max(0, firstCol - 2);
  lastCol = Math.min(shape.columns, lastCol + 2);
  const width = starts[shape.columns];
  // Wider or taller than its box, the grid is a Tab stop so the keys scroll it (WebKitGTK gives a
  // scrolling box no Tab stop of its own, and the cells hold no control).
  const scrolls = width > view.width || (body.length + 1) * ROW > view.height;
  const cells = (cellsOf: readonly string[]) => (
    <>
      <span className={styles.spacer} style={{ width: starts[firstCol] }} />
      {shape.widths.slice(firstCol, lastCol).map((w, i) => {
        const text = cellsOf[firstCol + i] ?? '';
        return <span key={firstCol + i} role="cell" className={styles.cell} style={{ width: w }} title={text.length > 40 ? text : undefined}>{text}</span>;
      })}
    </>
  );
  return (
    <div className={`ov-selectable ${styles.grid}`} data-testid="file-table" role="table" tabIndex={scrolls ? 0 : undefined}
      ref={(el) => {
        if (el && el.clientHeight && (el.clientHeight !== view.height || el.clientWidth !== view.width))
          setView((v) => ({ ...v, height: el.clientHeight, width: el.clientWidth }));
      }}
      onScroll={(e) => {
        const el = e.currentTarget;
        setView((v) => ({ ...v, top: el.scrollTop, left: el.scrollLeft }));
      }}>
      <div style={{ width }}>
        {head ? <div role="row" className={styles.head}>{cells(head)}</div> : null}
        <div className={styles.body} style={{ height: body.length * ROW }}>
          {body.slice(first, last).map((cellsOf, i) => (
            <div key={first + i} role="row" className={styles.row} style={{ top: (first + i) * ROW, width }}>{cells(cellsOf)}</div>
          ))}
        </div>
      </div>
    </div>
  );
}
