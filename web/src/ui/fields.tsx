// Form fields and the data table.
import type { CSSProperties, InputHTMLAttributes, ReactNode, SelectHTMLAttributes, KeyboardEvent } from 'react';
import { Icon } from './icons';
import { Panel } from './basics';
import styles from './primitives.module.css';

const labelStyle: CSSProperties = { display: 'block', fontSize: 12, fontWeight: 600, color: 'var(--c-fg-2)', marginBottom: 6 };

export function FieldError({ error, hint }: { error?: ReactNode; hint?: ReactNode }) {
  if (error)
    return (
      <div role="alert" style={{ marginTop: 6, fontSize: 12.5, background: 'var(--c-error-soft)', color: 'var(--c-alert-fg)', borderRadius: 8, padding: '7px 10px' }}>
        {error}
      </div>
    );
  if (hint) return <div style={{ marginTop: 6, fontSize: 11.5, color: 'var(--c-fg-3)' }}>{hint}</div>;
  return null;
}

interface SearchFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label: string;
  inputRef?: React.Ref<HTMLInputElement>;
}

export function SearchField({ label, style, className, inputRef, ...input }: SearchFieldProps) {
  return (
    <label className={className} style={{ display: 'flex', alignItems: 'center', gap: 8, border: '1px solid var(--c-border)', borderRadius: 8, padding: '8px 12px',
      minWidth: 240, flex: 1, background: 'var(--c-panel)', ...style }}>
      <Icon name="search" size={15} style={{ color: 'var(--c-fg-3)' }} />
      <input ref={inputRef} type="search" aria-label={label} className={styles.searchInput} {...input} />
    </label>
  );
}

interface TextFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  id: string;
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  mono?: boolean;
  inputRef?: React.Ref<HTMLInputElement>;
}

export function TextField({ id, label, hint, error, mono, className, style, inputRef, ...input }: TextFieldProps) {
  return (
    <div className={className} style={style}>
      <label htmlFor={id} style={labelStyle}>{label}</label>
      <input ref={inputRef} id={id} className={`ornevo-input ${styles.field}`} aria-invalid={error ? true : undefined}
        style={mono ? { fontFamily: 'var(--font-mono)', fontSize: 13 } : undefined} {...input} />
      <FieldError error={error} hint={hint} />
    </div>
  );
}

interface SelectFieldProps extends SelectHTMLAttributes<HTMLSelectElement> {
  id: string;
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
}

export function SelectField({ id, label, hint, error, className, style, children, ...select }: SelectFieldProps) {
  return (
    <div className={className} style={style}>
      <label htmlFor={id} style={labelStyle}>{label}</label>
      <select id={id} className={`ornevo-input ${styles.field}`} aria-invalid={error ? true : undefined} {...select}>
        {children}
      </select>
      <FieldError error={error} hint={hint} />
    </div>
  );
}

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
  const cell = (c: Column<T>): CSSProperties => ({ textAlign: c.align ?? 'left', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', ...c.cellStyle });
  const activate = (row: T) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onRowClick?.(row);
    }
  };
  return (
    <Panel style={style}>
      <div role="table" aria-label={label}>
        <div role="row" {...headerProps} style={{ display: 'grid', gridTemplateColumns: template, gap: 12, padding: '10px 16px', borderBottom: '1px solid var(--c-border)' }}>
          {columns.map((c) => (
            <div role="columnheader" key={c.key} style={{ ...cell(c), fontSize: 11, fontWeight: 700, textTransform: 'uppercase', color: 'var(--c-fg-3)' }}>{c.label}</div>
          ))}
        </div>
        {status}
        {rows.map((row) => (
          <div role="row" key={rowKey(row)} className={styles.row} {...(rowProps?.(row) ?? {})}
            {...(onRowClick ? { tabIndex: 0, onClick: () => onRowClick(row), onKeyDown: activate(row), style: { cursor: 'pointer' } } : {})}>
            <div style={{ display: 'grid', gridTemplateColumns: template, gap: 12, padding: '10px 16px', borderBottom: '1px solid var(--c-border-soft)' }}>
              {columns.map((c) => (
                <div role="cell" key={c.key} style={cell(c)} title={c.title?.(row)}>{c.render(row)}</div>
              ))}
            </div>
          </div>
        ))}
        {footer ? <div style={{ fontSize: 12.5, color: 'var(--c-fg-3)', padding: '10px 16px' }}>{footer}</div> : null}
      </div>
    </Panel>
  );
}
