// Deletes one contact or the selected ones.
import { useState } from 'react';
import { Button, Dialog } from '../../ui';
import { contactsApi } from '../../workspace';
import styles from '../dialogs.module.css';

export function DeleteContactsDialog({ ids, name, onClose, onDeleted }: { ids: string[]; name?: string | null; onClose: () => void; onDeleted: (n: number) => void }) {
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const one = ids.length === 1;
  const run = async () => {
    setRunning(true);
    setError(null);
    try {
      if (one) {
        await contactsApi.remove(ids[0]);
        onDeleted(1);
      } else {
        onDeleted((await contactsApi.removeMany(ids)).deleted);
      }
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : 'Could not delete.');
    } finally {
      setRunning(false);
    }
  };
  const n = ids.length.toLocaleString('en-US');
  return (
    <Dialog open onClose={onClose} title={one ? 'Delete contact' : 'Delete contacts'} width={420} testId="delete-contacts-dialog">
      <div className={styles.form}>
        <p className={styles.text}>Delete <b>{one ? name || 'this contact' : `${n} contacts`}</b>? They leave every audience and automation, and this can’t be undone.</p>
        <span className={styles.hint}>Emails already sent stay in Emails, and an address on the suppression list stays suppressed.</span>
        {error ? <span className={styles.error} role="alert">{error}</span> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button className={styles.danger} icon="trash" disabled={running} onClick={() => void run()} data-testid="confirm-delete-contacts">{running ? 'Deleting…' : one ? 'Delete contact' : `Delete ${n}`}</Button>
        </div>
      </div>
    </Dialog>
  );
}
