// Asked before a drawer, dialog or form holding unsaved edits closes. Keep editing is the default:
// it has the focus, and Escape, the ✕ and a click outside all keep editing.
import { useRef } from 'react';
import { translate } from '../catalog/catalog';
import { Button } from './Button';
import { Dialog } from './Dialog';
import styles from './DiscardChangesDialog.module.css';

export function DiscardChangesDialog({ what, onKeep, onDiscard }: { what: string; onKeep: () => void; onDiscard: () => void }) {
  const keep = useRef<HTMLButtonElement>(null);
  return (
    <Dialog open onClose={onKeep} title={translate('confirm.discardChanges')} width={380} initialFocus={keep} testId="discard-changes">
      <div className={styles.form}>
        <p className={styles.text}>{translate('confirm.discardChangesText', { what })}</p>
        <div className={styles.buttons}>
          <Button variant="secondary" className={styles.danger} onClick={onDiscard} data-testid="discard-changes-discard">{translate('action.discard')}</Button>
          <Button ref={keep} onClick={onKeep} data-testid="discard-changes-keep">{translate('confirm.keepEditing')}</Button>
        </div>
      </div>
    </Dialog>
  );
}
