// One row of the mail list: avatar or tick, sender, subject, snippet, time and marks.
//
// Memoised: opening or checking one row re-renders that row and the one it
// replaces, not every row of the page (hundreds, tens of milliseconds before
// the reading pane can even ask for the message). The handlers it gets are
// stable for the same reason. Its fixed looks are classes of the stylesheet:
// inline styles are set property by property on every row mounted.
import { memo, useId, type KeyboardEvent, type MouseEvent } from 'react';
import type { DisplayRow } from './grouping';
import { translate } from '../catalog/catalog';
import { Avatar, Badge, Icon } from '../ui';
import { statusColors, statusLabel } from '../ui/format';
import { SelectionAvatar } from './SelectionAvatar';
import { TimeCell } from './TimeCell';
import { textOnColour } from '../shared/textOnColour';
import styles from './MessageRow.module.css';
import { folderName, rowFolderTag } from './folders';

function firstAddress(to: string): string {
  return to.split(',')[0]?.trim() ?? '';
}

function rowName(row: DisplayRow): string {
  if (row.outgoing) return translate('list.toPrefix', { name: row.toName || firstAddress(row.to) || translate('list.noRecipient') });
  const name = row.fromName || row.from;
  return row.threadHasMe && row.threadCount > 1 ? translate('list.me', { name }) : name;
}

interface RowProps {
  row: DisplayRow;
  folder: string;
  compact: boolean;
  highlighted: boolean;
  checked: boolean;
  /** The row's place in the whole list, from 0, and the list's length (-1 while more may load). */
  index: number;
  setSize: number;
  /** Measures the drawn row's height for the list's window. */
  measureRef: (el: HTMLDivElement | null) => void;
  onClick: (row: DisplayRow, e: MouseEvent | KeyboardEvent) => void;
  onCheck: (row: DisplayRow) => void;
}

// A refreshed page brings new objects for rows that did not change (a grouped
// row is a fresh copy each time): they are compared by value, so a change
// event redraws the rows it changed, not thousands of them.
function sameValues(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((v, i) => v === b[i]);
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const ka = Object.keys(a);
    if (ka.length !== Object.keys(b).length) return false;
    return ka.every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
  }
  return false;
}

function sameRow(a: DisplayRow, b: DisplayRow): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof DisplayRow)[];
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => sameValues(a[k], b[k]));
}

function sameRowProps(a: RowProps, b: RowProps): boolean {
  return a.folder === b.folder && a.compact === b.compact && a.highlighted === b.highlighted && a.checked === b.checked &&
    a.index === b.index && a.setSize === b.setSize && a.measureRef === b.measureRef && a.onClick === b.onClick && a.onCheck === b.onCheck && sameRow(a.row, b.row);
}

export const MessageRow = memo(function MessageRow({ row, folder, compact, highlighted, checked, index, setSize, measureRef, onClick, onCheck }: RowProps) {
  const stack = folder === 'inbox' && !row.outgoing && row.threadCount > 1;
  const tag = rowFolderTag(row, folder);
  const who = row.outgoing ? row.toName || firstAddress(row.to) : row.fromName || row.from;
  const chip = row.outgoing && row.status ? (
    <Badge kind={statusColors[row.status] ?? 'gray'}>{statusLabel(row.status)}</Badge>
  ) : !row.outgoing && (folder === 'spam' || row.authFailChip) && row.authFailChip ? (
    <Badge kind="red">{row.authFailChip}</Badge>
  ) : null;
  const id = useId();
  return (
    // Named from its own text, the sender and the subject as drawn (with "Unread" said after them), so
    // the name holds what a speech user sees; the time and the preview are its description, read after
    // a pause. Placed in the list ("3 of 320"), one Tab stop: the tick inside is reached by Space or "x"
    // on the row.
    <div role="option" aria-selected={highlighted} aria-checked={row.source === 'server' ? checked : undefined} tabIndex={0} className="ornevo-menu-item ov-row" data-testid="message-row" data-id={row.id}
      ref={measureRef} data-index={index} aria-posinset={index + 1} aria-setsize={setSize}
      aria-describedby={compact ? `${id}t` : `${id}t ${id}s`}
      data-stack={stack ? '' : undefined} data-compact={compact ? '' : undefined} data-unread={row.unread ? '' : undefined}
      data-faded={row.outgoing && row.pending ? '' : undefined}
      onClick={(e) => onClick(row, e)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onClick(row, e);
        else if (e.key === ' ' && row.source === 'server' && e.target === e.currentTarget) {
          e.preventDefault();
          onCheck(row);
        }
      }}>
      {row.source === 'server' ? (
        <SelectionAvatar name={who} address={row.outgoing ? firstAddress(row.to) : row.from} color={row.avatarColor} size={compact ? 26 : 34} checked={checked} onToggle={() => onCheck(row)} />
      ) : (
        <Avatar name={who} color={row.avatarColor} size={compact ? 26 : 34} />
      )}
      <div className="ov-row-main">
        <div className="ov-row-line">
          {row.unread ? <span aria-hidden="true" className="ov-row-dot" /> : null}
          <span className="ov-row-name">{rowName(row)}<span className="ov-said">,</span></span>
          {!row.outgoing && folder !== 'sent' && row.threadCount > 1 ? (
            <span role="img" aria-label={translate('thread.messages', { count: row.threadCount })} className="ov-row-count">{row.threadCount}</span>
          ) : null}
          {chip}
          {tag ? <span className={styles.folderTag} data-testid="row-folder">{folderName(tag)}</span> : null}
          <span className="ov-row-gap" />
          {row.starred ? <Icon className={styles.starMark} name="star" size={13} /> : null}
          {row.hasAttachments ? <Icon className={styles.attachmentMark} name="paperclip" size={13} /> : null}
          <TimeCell row={row} folder={folder} id={`${id}t`} />
        </div>
        <div className="ov-row-subject">
          {row.subject || translate('list.noSubject')}
          {row.unread ? <span className="ov-said">, {translate('filter.unread')}</span> : null}
        </div>
        {!compact ? (
          <div className="ov-row-line ov-row-second" id={`${id}s`} aria-hidden="true">
            <span className="ov-row-snippet">{row.snippet}</span>
            {/* Filled with the colour its owner chose at the service, its letters black or white, whichever
                reads on that colour: the colour's own letters on a faint tint of it fail on light colours. */}
            {row.label ? (row.labelColor
              ? <span className={styles.labelTag} style={{ background: row.labelColor, color: textOnColour(row.labelColor) }}>{row.label}</span>
              : <span className={styles.labelTag} data-plain="">{row.label}</span>) : null}
          </div>
        ) : null}
      </div>
      {stack ? (
        <>
          <span className={styles.rowStack} data-testid="row-stack" aria-hidden="true" />
          <span className={styles.rowStackBack} aria-hidden="true" />
        </>
      ) : null}
    </div>
  );
}, sameRowProps);
