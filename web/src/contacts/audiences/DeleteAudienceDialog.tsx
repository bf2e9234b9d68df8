// Deletes an audience; its contacts stay in the workspace.
import { useState } from 'react';
import { Button, Dialog } from '../../ui';
import { audiencesApi, type Audience } from '../../workspace';
import styles from '../dialogs.module.css';

export function DeleteAudienceDialog({ audience, onClose, onDeleted }: { audience: Audience; onClose: () => void; onDeleted: () => void }) {
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const n = audience.count;
  const count = n.toLocaleString('en-US');
  const fate = n === 0 ? 'It has no contacts.'
    : n === 1 ? `Its ${count} contact stays in your workspace and in any other audience it is in.`
    : `Its ${count} contacts stay in your workspace and in any other audience they are in.`;
  const run = async () => {
    setRunning(true);
    setError(null);
    try {
      await audiencesApi.remove(audience.id);
      onDeleted();
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : 'Could not delete the audience. Try again.');
    } finally {
      setRunning(false);
    }
  };
  return (
    <Dialog open onClose={onClose} title="Delete audience" width={440} testId="delete-audience-dialog">
      <div className={styles.form}>
        <p className={styles.text}>Delete <b>{audience.name}</b>? {fate}</p>
        <span className={styles.hint}>Draft campaigns that send to it will need new recipients.</span>
        {error ? <span className={styles.error} role="alert">{error}</span> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button className={styles.danger} icon="trash" disabled={running} onClick={() => void run()} data-testid="audience-delete-confirm">{running ? 'Deleting…' : 'Delete audience'}</Button>
        </div>
      </div>
    </Dialog>
  );
}
