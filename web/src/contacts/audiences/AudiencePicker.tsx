// Adds the selected contacts to audiences (a new one too), or removes them from some.
import { useState, type FormEvent } from 'react';
import { Button, Dialog, TextField } from '../../ui';
import { audiencesApi, useWrite, writeErrorText, type Audience } from '../../workspace';
import { AudienceChecklist } from './AudienceChecklist';
import { audienceNameError, countOf, paletteColorFor, pickerResultText } from '../common';
import { routes } from '../routes';
import styles from '../dialogs.module.css';

export function AudiencePicker({ mode, contactIds, audiences, onClose, onDone }: {
  mode: 'add' | 'remove';
  contactIds: string[];
  audiences: Audience[];
  onClose: () => void;
  onDone: (flash: string) => void;
}) {
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [newName, setNewName] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const who = countOf(contactIds.length, 'contact');
  // The new audience first, then each audience in turn; the lists read again once, at the end.
  const change = useWrite(
    async ({ targets, wanted }: { targets: { id: string; name: string }[]; wanted: string }) => {
      const all = [...targets];
      if (wanted) {
        const created = await audiencesApi.create({ name: wanted, color: paletteColorFor(audiences.length) });
        all.push({ id: created.id, name: created.name });
      }
      let changed = 0;
      for (const t of all) {
        changed += mode === 'add'
          ? (await audiencesApi.addMembers(t.id, contactIds)).added
          : (await audiencesApi.removeMembers(t.id, contactIds)).removed;
      }
      return { names: all.map((t) => t.name), changed };
    },
    {
      invalidates: () => [['wsAudiences'], ['wsContacts']],
      onDone: ({ answer }) =>
        onDone(answer ? pickerResultText(mode, contactIds.length, answer.names, answer.changed) : `Changed the audiences of ${who}.`),
      leftBehind: ({ targets, wanted }) => ({ what: `the change to the audiences of ${who} (${[...targets.map((t) => t.name), ...(wanted ? [wanted] : [])].join(', ')})`, back: routes.people }),
      failedText: 'Could not change the audience.',
    },
  );

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const wanted = mode === 'add' ? newName.trim() : '';
    if (ticked.size === 0 && !wanted) return setProblem(mode === 'add' ? 'Pick an audience, or name a new one' : 'Pick an audience to remove them from');
    const nameProblem = wanted ? audienceNameError(wanted) : null;
    if (nameProblem) return setProblem(nameProblem);
    setProblem(null);
    change.mutate({ targets: audiences.filter((a) => ticked.has(a.id)).map((a) => ({ id: a.id, name: a.name })), wanted });
  };
  const error = problem ?? (change.error ? writeErrorText(change.error, 'Could not change the audience. Try again.') : null);
  const running = change.isPending;

  return (
    <Dialog open onClose={onClose} title={mode === 'add' ? `Add ${who} to…` : `Remove ${who} from…`} width={440} testId="audience-picker">
      <form className={styles.form} onSubmit={submit} noValidate>
        {audiences.length ? <AudienceChecklist audiences={audiences} ticked={ticked} onChange={setTicked} idPrefix={`pick-${mode}`} /> : <span className={styles.hint}>No audiences yet.</span>}
        {mode === 'add' ? <TextField id="pick-new-audience" label="Or a new audience" placeholder="e.g. VIP customers" maxLength={100} value={newName} onChange={(e) => setNewName(e.target.value)} /> : null}
        <span className={styles.hint}>{mode === 'add' ? 'They keep every audience they are already in. Adding does not start automations.' : 'The contacts themselves are kept, along with their other audiences.'}</span>
        {error ? <span className={styles.error} role="alert">{error}</span> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button type="submit" className={mode === 'remove' ? styles.danger : undefined} disabled={running} data-testid="audience-picker-submit">{running ? 'Saving…' : mode === 'add' ? 'Add' : 'Remove'}</Button>
        </div>
      </form>
    </Dialog>
  );
}
