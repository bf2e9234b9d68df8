// The New sandbox dialog: name, project label and the rail's colour dot. The fields take no edits
// while the create is on its way, as its answer closes the dialog.
import { useReducer, type FormEvent } from 'react';
import { Button, Dialog, SavingFields, TextField, useSavingLock } from '../../ui';
import { sandboxesApi, useWrite, writeErrorText } from '../../workspace';
import { sandboxColours } from './sandbox';
import { sandboxFormReducer, sandboxFormStart } from './sandboxForm';
import styles from '../dialogs.module.css';

export function SandboxDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (id: string | null) => void }) {
  const [s, dispatch] = useReducer(sandboxFormReducer, sandboxColours[0], sandboxFormStart);
  const { name, label, color } = s;
  // Made even when its answer does not read: the list is read again, by the id the answer named.
  const creating = useWrite((made: { name: string; projectLabel: string; color: string }) => sandboxesApi.create(made), {
    onDone: ({ answer, written }) => onCreated(answer?.id ?? written?.id ?? null),
    leftBehind: (made) => ({ what: `the new sandbox ${made.name}`, back: null }),
    failedText: 'Could not save the sandbox.',
  });
  const [locked, lockWhile] = useSavingLock();
  const saving = locked || creating.isPending;
  const error = s.nameError ?? (creating.error ? writeErrorText(creating.error, 'Could not save the sandbox.') : null);

  const save = (e?: FormEvent) => {
    e?.preventDefault();
    dispatch({ type: 'submit' });
    if (creating.inFlight() || !name.trim()) return;
    lockWhile(creating.mutateAsync({ name: name.trim(), projectLabel: label.trim(), color })).catch(() => {});
  };

  return (
    <Dialog open onClose={onClose} title="New sandbox" width={460} testId="sandbox-dialog">
      <form className={styles.form} onSubmit={save} noValidate>
        <SavingFields saving={saving} note="Creating the sandbox…" className={styles.form}>
          <TextField id="sandbox-name" label="Name" maxLength={64} placeholder="laravel-api" value={name} autoFocus data-testid="sandbox-name-input"
            hint="Shown in the rail. Usually the project's name." onChange={(e) => dispatch({ type: 'field', field: 'name', value: e.target.value })} />
          <TextField id="sandbox-label" label="Project label" maxLength={80} placeholder="Laravel · staging" value={label} data-testid="sandbox-label-input"
            hint="The small line under the name, like a framework and an environment." onChange={(e) => dispatch({ type: 'field', field: 'label', value: e.target.value })} />
          <span className={styles.label}>Colour</span>
          <div className={styles.swatches}>
            {sandboxColours.map((c) => (
              <button key={c} type="button" className={styles.swatch} style={{ background: c }} aria-label={`Colour ${c}`} aria-pressed={color === c}
                aria-checked={color === c} data-testid={`sandbox-color-${c.slice(1)}`} onClick={() => dispatch({ type: 'field', field: 'color', value: c })} />
            ))}
          </div>
          <span className={styles.hint}>The dot in the rail.</span>
        </SavingFields>
        {error ? <span className={styles.error} role="alert" data-testid="sandbox-modal-error">{error}</span> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={onClose} disabled={saving}>Cancel</Button>
          <Button type="submit" disabled={saving} data-testid="sandbox-modal-save">{saving ? 'Saving…' : 'Create sandbox'}</Button>
        </div>
      </form>
    </Dialog>
  );
}
