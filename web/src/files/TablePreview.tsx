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
const OVERSCAN = 12;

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
  const [top, setTop] = useState(0);
  const [height, setHeight] = useState(640);
  const [head, ...body] = sheet.rows;
  const first = Math.max(0, Math.floor(top / ROW) - OVERSCAN);
  const last = Math.min(body.length, Math.ceil((top + height) / ROW) + OVERSCAN);
  const width = shape.widths.reduce((a, b) => a + b, 0);
  const cells = (cellsOf: readonly string[]) =>
    shape.widths.map((w, c) => (
      <span key={c} className={styles.cell} style={{ width: w }} title={cellsOf[c] && cellsOf[c].length > 40 ? cellsOf[c] : undefined}>{cellsOf[c] ?? ''}</span>
    ));
  return (
    <div className={`ov-selectable ${styles.grid}`} data-testid="file-table" role="table"
      ref={(el) => {
        if (el && el.clientHeight && el.clientHeight !== height) setHeight(el.clientHeight);
      }}
      onScroll={(e) => setTop(e.currentTarget.scrollTop)}>
      <div style={{ width }}>
        {head ? <div role="row" className={styles.head}>{cells(head)}</div> : null}
        <div className={styles.body} style={{ height: body.length * ROW }}>
          {body.slice(first, last).map((cellsOf, i) => (
            <div key={first + i} role="row" className={styles.row} style={{ top: (first + i) * ROW }}>{cells(cellsOf)}</div>
          ))}
        </div>
      </div>
    </div>
  );
}
