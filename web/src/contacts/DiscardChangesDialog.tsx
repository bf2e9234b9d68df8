// Asked before a drawer or dialog holding unsaved edits closes. Keep editing is the default: it has
// the focus, and Escape, the ✕ and a click outside all keep editing.
import { useRef } from 'react';
import { Button, Dialog } from '../ui';
import styles from './dialogs.module.css';

export function DiscardChangesDialog({ what, onKeep, onDiscard }: { what: string; onKeep: () => void; onDiscard: () => void }) {
  const keep = useRef<HTMLButtonElement>(null);
  return (
    <Dialog open onClose={onKeep} title="Discard changes?" width={380} initialFocus={keep} testId="discard-changes">
      <div className={styles.form}>
        <p className={styles.text}>{`Your changes to ${what} are not saved. Discard them and close?`}</p>
        <div className={styles.buttons}>
          <Button variant="secondary" className={styles.danger} onClick={onDiscard} data-testid="discard-changes-discard">Discard</Button>
          <Button ref={keep} onClick={onKeep} data-testid="discard-changes-keep">Keep editing</Button>
        </div>
      </div>
    </Dialog>
  );
}
