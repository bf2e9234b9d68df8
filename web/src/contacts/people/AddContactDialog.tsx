// Adds one contact to the workspace: name, address, an optional role and the audiences it joins.
// The fields take no edits while the add is on its way, as its answer closes the dialog.
import { useReducer, type FormEvent } from 'react';
import { Button, Dialog, SavingFields, TextField, useDiscardGuard, useSavingLock } from '../../ui';
import { ApiError, contactsApi, useWrite, writeErrorText, type Audience } from '../../workspace';
import { AudienceChecklist } from '../audiences';
import { addContactReducer, addContactStart } from './addContactForm';
import { addedFlash, checkNewContact } from './people';
import { useWriteKey } from '../useWriteKey';
import styles from './AddContactDialog.module.css';

type NewContact = Parameters<typeof contactsApi.create>[0];

/** The service's refusal of the address itself: shown under the field. */
const refusedAddress = (error: unknown): error is ApiError => error instanceof ApiError && (error.status === 409 || error.status === 400);

function firstTicked(audiences: Audience[], chosen: string | null): Set<string> {
  const pick = audiences.find((a) => a.id === chosen) ?? audiences.find((a) => a.name === 'All subscribers') ?? audiences[0];
  return new Set(pick ? [pick.id] : []);
}

export function AddContactDialog({ audiences, chosen, onClose, onAdded, onNewAudience }: {
  audiences: Audience[];
  chosen: string | null;
  onClose: () => void;
  /** The flash text, and whether the list may keep its audience filter. */
  onAdded: (flash: string, keepFilter: boolean) => void;
  onNewAudience: () => void;
}) {
  const [form, dispatch] = useReducer(addContactReducer, undefined, () => addContactStart(firstTicked(audiences, chosen)));
  const { name, email, role, ticked, errors } = form;
  const writeKey = useWriteKey();
  // Added even when the answer does not read: the service made the contact, and the list shows it.
  const adding = useWrite(({ contact }: { contact: NewContact; flash: string; keep: boolean }) => contactsApi.create(contact, { idempotencyKey: writeKey(contact) }), {
    onDone: (_, { flash, keep }) => onAdded(flash, keep),
    onFailed: (error, { contact }) => {
      if (refusedAddress(error)) dispatch({ type: 'refused', errors: { email: error.status === 409 ? `${contact.email.toLowerCase()} is already a contact in this workspace` : error.message } });
    },
    leftBehind: ({ contact }) => ({ what: `the new contact ${contact.email}`, back: null }),
    failedText: 'Could not add the contact.',
  });
  const [locked, lockWhile] = useSavingLock();
  const saving = locked || adding.isPending;
  // While the add is on its way the fields hold what it sends: closing then throws nothing away.
  const { requestClose, question } = useDiscardGuard(!saving && [name, email, role].some((t) => t.trim() !== ''), onClose, 'this contact');
  const failure = adding.error && !refusedAddress(adding.error) ? writeErrorText(adding.error, 'Could not add the contact. Try again.') : null;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    // Asked of the write itself: a second submit before the busy state is drawn joins the first.
    if (adding.inFlight()) return;
    // The reducer files the same checks' errors under their fields.
    dispatch({ type: 'submit' });
    const checked = checkNewContact(name, email, role);
    if (Object.keys(checked.errors).length > 0) return adding.reset();
    const joined = audiences.filter((a) => ticked.has(a.id));
    lockWhile(adding.mutateAsync({
      contact: { ...checked.values, audienceIds: joined.map((a) => a.id) },
      flash: addedFlash(checked.values.name, joined.map((a) => a.name)),
      keep: chosen === null || ticked.has(chosen),
    })).catch(() => {});
  };

  return (
    <Dialog open onClose={requestClose} title="Add contact" width={440} testId="add-contact-dialog">
      {question}
      <form className={styles.form} onSubmit={submit} noValidate>
        <SavingFields saving={saving} note="Adding the contact…" className={styles.form}>
          <TextField id="add-contact-name" label="Name" placeholder="Ada Lovelace" value={name} onChange={(e) => dispatch({ type: 'field', field: 'name', value: e.target.value })} error={errors.name} autoFocus />
          <TextField id="add-contact-email" label="Email" type="email" placeholder="ada@example.com" value={email} onChange={(e) => dispatch({ type: 'field', field: 'email', value: e.target.value })} error={errors.email} />
          <TextField id="add-contact-role" label="Role (optional)" placeholder="Head of e-commerce" maxLength={140} value={role} onChange={(e) => dispatch({ type: 'field', field: 'role', value: e.target.value })} error={errors.role} />
          <span className={styles.label}>Audiences</span>
          {audiences.length ? <AudienceChecklist audiences={audiences} ticked={ticked} onChange={(next) => dispatch({ type: 'ticked', ticked: next })} idPrefix="add-contact-audience" showCounts={false} /> : (
            <span className={styles.hint}>No audiences yet — the contact won't be in a list. <button type="button" className={styles.link} onClick={onNewAudience}>Create an audience</button></span>
          )}
          <span className={styles.hint}>{audiences.length && ticked.size === 0 ? 'No audience ticked — the contact won\'t be in a list. ' : ''}New contacts start as <b>subscribed</b>.</span>
        </SavingFields>
        {failure ? <span className={styles.error} role="alert">{failure}</span> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={requestClose} disabled={saving}>Cancel</Button>
          <Button type="submit" disabled={saving} data-testid="add-contact-submit">{saving ? 'Adding…' : 'Add contact'}</Button>
        </div>
      </form>
    </Dialog>
  );
}
