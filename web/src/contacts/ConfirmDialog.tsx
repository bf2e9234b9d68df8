// Asks before something is removed, and removes it: the question, an optional note, the error of a
// failed try (asked again with the same button), and the button that says what it does while it runs.
// The removal is the caller's own write (its `useWrite` names it, should the dialog close before the
// answer); the dialog draws it.
import type { ReactNode } from 'react';
import { Button, Dialog } from '../ui';
import { writeErrorText } from '../workspace';
import styles from './dialogs.module.css';

export interface ConfirmDialogProps {
  title: string;
  children: ReactNode;
  note?: ReactNode;
  confirm: string;
  confirmTestId: string;
  /** A removal that cannot be undone is drawn in the error colour. */
  danger?: boolean;
  icon?: string;
  /** The button's text while it runs. */
  busy?: string;
  width?: number;
  testId?: string;
  /** The message when the removal fails without one of its own. */
  failed: string;
  /** The removal, a write of the caller's. */
  removing: { isPending: boolean; error: Error | null; mutate: () => void };
  onClose: () => void;
}

export function ConfirmDialog({ title, children, note, confirm, confirmTestId, danger = false, icon, busy = 'Deleting…', width = 420, testId, failed, removing, onClose }: ConfirmDialogProps) {
  // The caller closes or leaves once it is done; a dialog still shown may ask again.
  const running = removing.isPending;
  const error = removing.error ? writeErrorText(removing.error, failed) : null;
  return (
    <Dialog open onClose={onClose} title={title} width={width} testId={testId}>
      <div className={styles.form}>
        <p className={styles.text}>{children}</p>
        {note ? <span className={styles.hint}>{note}</span> : null}
        {error ? <span className={styles.error} role="alert">{error}</span> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button className={danger ? styles.danger : undefined} icon={icon} disabled={running} onClick={() => removing.mutate()} data-testid={confirmTestId}>{running ? busy : confirm}</Button>
        </div>
      </div>
    </Dialog>
  );
}
