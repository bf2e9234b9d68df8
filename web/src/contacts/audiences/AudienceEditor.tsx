// Creates an audience or renames one, with its colour.
import { useState, type FormEvent } from 'react';
import { Button, Dialog, TextField } from '../../ui';
import { acceptedWrite, audiencesApi, type Audience } from '../../workspace';
import { audienceNameError, audiencePalette, paletteColorFor } from '../common';
import { useWriteKey } from '../useWriteKey';
import styles from '../dialogs.module.css';

export function AudienceEditor({ audience, existing, onClose, onSaved }: {
  audience: Audience | null;
  existing: number;
  onClose: () => void;
  onSaved: (saved: Audience, created: boolean) => void;
}) {
  const [name, setName] = useState(audience?.name ?? '');
  const [color, setColor] = useState(audience?.color ?? paletteColorFor(existing));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const writeKey = useWriteKey();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const problem = audienceNameError(name);
    if (problem) return setError(problem);
    setSaving(true);
    setError(null);
    const fields = { name: name.trim(), color };
    try {
      const saved = audience ? await audiencesApi.update(audience.id, fields) : await audiencesApi.create(fields, { idempotencyKey: writeKey(fields) });
      onSaved(saved, !audience);
    } catch (err) {
      // Saved even when the answer does not read: the lists read the audience again.
      const written = acceptedWrite(err);
      const id = written?.id ?? audience?.id;
      if (written && id) return onSaved({ id, name: written.name ?? fields.name, color, count: audience?.count ?? 0 }, !audience);
      setError(err instanceof Error && err.message ? err.message : 'Could not save the audience. Try again.');
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open onClose={onClose} title={audience ? 'Rename audience' : 'New audience'} width={420} testId="audience-editor">
      <form className={styles.form} onSubmit={(e) => void submit(e)} noValidate>
        <TextField id="audience-name" label="Name" placeholder="Newsletter" maxLength={100} autoFocus value={name}
          onChange={(e) => setName(e.target.value)} error={error ?? undefined} data-testid="audience-name-input"
          hint={error ? undefined : audience ? 'Renaming keeps every contact in it, and every campaign that sends to it.' : 'A contact can be in any number of audiences.'} />
        <span className={styles.label} id="audience-colour">Colour</span>
        <div role="radiogroup" aria-labelledby="audience-colour" className={styles.swatches}>
          {audiencePalette.map((c) => (
            <button key={c} type="button" role="radio" aria-checked={c === color} aria-label={c} className={styles.swatch} style={{ background: c }} onClick={() => setColor(c)} />
          ))}
        </div>
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button type="submit" disabled={saving} data-testid="audience-save">{saving ? 'Saving…' : audience ? 'Save' : 'Create audience'}</Button>
        </div>
      </form>
    </Dialog>
  );
}
