// Asks before something is removed, and removes it: the question, an optional note, the error of a
// failed try (asked again with the same button), and the button that says what it does while it runs.
import type { ReactNode } from 'react';
import { Button, Dialog } from '../ui';
import { useWrite, writeErrorText } from '../workspace';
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
  /** The message when `run` fails without one of its own. */
  failed: string;
  run: () => Promise<void>;
  onClose: () => void;
}

export function ConfirmDialog({ title, children, note, confirm, confirmTestId, danger = false, icon, busy = 'Deleting…', width = 420, testId, failed, run, onClose }: ConfirmDialogProps) {
  // `run` does its work and the caller closes or leaves; a dialog still shown may ask again.
  const removing = useWrite(run);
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
