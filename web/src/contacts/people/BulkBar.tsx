// What can be done with the selected contacts. It floats over the foot of the list instead of
// taking a place above it, so ticking a row never moves the rows under the pointer.
import { Button } from '../../ui';
import styles from './PeopleList.module.css';

export interface BulkBarProps {
  count: number;
  sendReason: string | null;
  deleteReason: string | null;
  onWrite: () => void;
  onPick: (mode: 'add' | 'remove') => void;
  onDelete: () => void;
  onClear: () => void;
}

export function BulkBar({ count, sendReason, deleteReason, onWrite, onPick, onDelete, onClear }: BulkBarProps) {
  return (
    <div role="toolbar" aria-label="Selected contacts" className={styles.bulk}>
      <b data-testid="selected-count">{count.toLocaleString('en-US')} selected</b>
      <Button variant="secondary" icon="send" disabled={sendReason !== null} disabledReason={sendReason} data-testid="bulk-write-to-many" onClick={onWrite}>Write email…</Button>
      <Button variant="secondary" onClick={() => onPick('add')} data-testid="bulk-add-to-audience">Add to audience…</Button>
      <Button variant="secondary" onClick={() => onPick('remove')} data-testid="bulk-remove-from-audience">Remove from audience…</Button>
      <Button variant="secondary" icon="trash" disabled={deleteReason !== null} disabledReason={deleteReason} onClick={onDelete} data-testid="bulk-delete-contacts">Delete…</Button>
      <Button variant="secondary" onClick={onClear}>Clear selection</Button>
    </div>
  );
}
