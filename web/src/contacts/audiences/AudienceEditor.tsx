// Creates an audience or renames one, with its colour. The fields take no edits while the save is
// on its way, as its answer closes the dialog.
import { useState, type FormEvent } from 'react';
import { Button, Dialog, SavingFields, TextField, useDiscardGuard, useSavingLock } from '../../ui';
import { audiencesApi, useWrite, writeErrorText, type Audience } from '../../workspace';
import { audienceNameError, audiencePalette, paletteColorFor } from '../common';
import { routes } from '../routes';
import { useWriteKey } from '../useWriteKey';
import styles from '../dialogs.module.css';

export function AudienceEditor({ audience, existing, onClose, onSaved }: {
  audience: Audience | null;
  existing: number;
  onClose: () => void;
  onSaved: (saved: Audience, created: boolean) => void;
}) {
  const [opened] = useState(() => ({ name: audience?.name ?? '', color: audience?.color ?? paletteColorFor(existing) }));
  const [name, setName] = useState(opened.name);
  const [color, setColor] = useState(opened.color);
  const [problem, setProblem] = useState<string | null>(null);
  const writeKey = useWriteKey();
  const save = useWrite(
    (fields: { name: string; color: string }) => (audience ? audiencesApi.update(audience.id, fields) : audiencesApi.create(fields, { idempotencyKey: writeKey(fields) })),
    {
      onDone: ({ answer, written }, fields) => {
        if (answer) return onSaved(answer, !audience);
        // Saved even when the answer does not read: the lists read the audience again.
        const id = written?.id ?? audience?.id;
        if (id) onSaved({ id, name: written?.name ?? fields.name, color, count: audience?.count ?? 0 }, !audience);
        else setProblem('The audience was saved. Reload the list to see it.');
      },
      leftBehind: (fields) => ({ what: audience ? `the audience ${audience.name} renamed ${fields.name}` : `the new audience ${fields.name}`, back: routes.people }),
      failedText: 'Could not save the audience.',
    },
  );
  const error = problem ?? (save.error ? writeErrorText(save.error, 'Could not save the audience. Try again.') : null);
  const [locked, lockWhile] = useSavingLock();
  const saving = locked || save.isPending;
  // While its save runs nothing would be thrown away: closing then leaves the save's ending to the notices.
  const edited = !saving && (name.trim() !== opened.name.trim() || color !== opened.color);
  const { requestClose, question } = useDiscardGuard(edited, onClose, audience ? 'this audience' : 'the new audience');

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    const wrong = audienceNameError(name);
    if (wrong) return setProblem(wrong);
    setProblem(null);
    lockWhile(save.mutateAsync({ name: name.trim(), color })).catch(() => {});
  };

  return (
    <Dialog open onClose={requestClose} title={audience ? 'Rename audience' : 'New audience'} width={420} testId="audience-editor">
      <form className={styles.form} onSubmit={submit} noValidate>
        <SavingFields saving={saving} note="Saving the audience…" className={styles.form}>
          <TextField id="audience-name" label="Name" placeholder="Newsletter" maxLength={100} autoFocus value={name}
            onChange={(e) => setName(e.target.value)} error={error ?? undefined} data-testid="audience-name-input"
            hint={error ? undefined : audience ? 'Renaming keeps every contact in it, and every campaign that sends to it.' : 'A contact can be in any number of audiences.'} />
          <span className={styles.label} id="audience-colour">Colour</span>
          <div role="radiogroup" aria-labelledby="audience-colour" className={styles.swatches}>
            {audiencePalette.map((c) => (
              <button key={c} type="button" role="radio" aria-checked={c === color} aria-label={c} className={styles.swatch} style={{ background: c }} onClick={() => setColor(c)} />
            ))}
          </div>
        </SavingFields>
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={requestClose}>Cancel</Button>
          <Button type="submit" disabled={saving} data-testid="audience-save">{saving ? 'Saving…' : audience ? 'Save' : 'Create audience'}</Button>
        </div>
      </form>
      {question}
    </Dialog>
  );
}
