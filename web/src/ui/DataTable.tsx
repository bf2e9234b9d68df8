// A table of rows on a panel: grid columns, an optional status and footer, and
// rows that open on click, Enter or Space when a handler is given.
import type { CSSProperties, KeyboardEvent, ReactNode } from 'react';
import styles from './DataTable.module.css';
import { Panel } from './Panel';

export interface Column<T> {
  key: string;
  label: ReactNode;
  width?: number | string;
  align?: 'left' | 'right' | 'center';
  render: (row: T) => ReactNode;
  title?: (row: T) => string;
  cellStyle?: CSSProperties;
}

interface DataTableProps<T> {
  columns: Column<T>[];
  rows: T[];
  rowKey: (row: T) => string;
  onRowClick?: (row: T) => void;
  rowProps?: (row: T) => Record<string, unknown>;
  status?: ReactNode;
  footer?: ReactNode;
  label: string;
  headerProps?: Record<string, unknown>;
  style?: CSSProperties;
}

export function DataTable<T>({ columns, rows, rowKey, onRowClick, rowProps, status, footer, label, headerProps, style }: DataTableProps<T>) {
  const template = columns.map((c) => (c.width === undefined ? 'minmax(0, 1fr)' : typeof c.width === 'number' ? `${c.width}px` : c.width)).join(' ');
  const cell = (c: Column<T>): CSSProperties | undefined => (c.align || c.cellStyle ? { textAlign: c.align, ...c.cellStyle } : undefined);
  const activate = (row: T) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onRowClick?.(row);
    }
  };
  return (
    <Panel style={style}>
      <div role="table" aria-label={label}>
        <div role="row" {...headerProps} className={styles.head} style={{ gridTemplateColumns: template }}>
          {columns.map((c) => (
            <div role="columnheader" key={c.key} className={`${styles.cell} ${styles.headCell}`} style={cell(c)}>{c.label}</div>
          ))}
        </div>
        {status}
        {rows.map((row) => (
          <div role="row" key={rowKey(row)} className={styles.row} {...(rowProps?.(row) ?? {})}
            {...(onRowClick ? { tabIndex: 0, onClick: () => onRowClick(row), onKeyDown: activate(row) } : {})}>
            <div className={styles.cells} style={{ gridTemplateColumns: template }}>
              {columns.map((c) => (
                <div role="cell" key={c.key} className={styles.cell} style={cell(c)} title={c.title?.(row)}>{c.render(row)}</div>
              ))}
            </div>
          </div>
        ))}
        {footer ? <div className={styles.footer}>{footer}</div> : null}
      </div>
    </Panel>
  );
}
