// Adds one contact to the workspace: name, address and an optional role.
import { useState, type FormEvent } from 'react';
import { Button, Dialog, TextField } from '../ui';
import { ApiError, contactsApi } from '../workspace';
import { checkNewContact, type NewContactErrors } from './people';
import styles from './AddContactDialog.module.css';

export function AddContactDialog({ onClose, onAdded }: { onClose: () => void; onAdded: (name: string) => void }) {
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [role, setRole] = useState('');
  const [errors, setErrors] = useState<NewContactErrors>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const checked = checkNewContact(name, email, role);
    setErrors(checked.errors);
    setFailure(null);
    if (Object.keys(checked.errors).length > 0) return;
    setSaving(true);
    try {
      await contactsApi.create({ ...checked.values, audienceIds: [] });
      onAdded(checked.values.name);
    } catch (error) {
      if (error instanceof ApiError && error.status === 409) setErrors({ email: `${checked.values.email.toLowerCase()} is already a contact in this workspace` });
      else if (error instanceof ApiError && error.status === 400) setErrors({ email: error.message });
      else setFailure(error instanceof Error && error.message ? error.message : 'Could not add the contact. Try again.');
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open onClose={onClose} title="Add contact" width={440} testId="add-contact-dialog">
      <form className={styles.form} onSubmit={(e) => void submit(e)} noValidate>
        <TextField id="add-contact-name" label="Name" placeholder="Ada Lovelace" value={name} onChange={(e) => setName(e.target.value)} error={errors.name} autoFocus />
        <TextField id="add-contact-email" label="Email" type="email" placeholder="ada@example.com" value={email} onChange={(e) => setEmail(e.target.value)} error={errors.email} />
        <TextField id="add-contact-role" label="Role (optional)" placeholder="Head of e-commerce" maxLength={140} value={role} onChange={(e) => setRole(e.target.value)} error={errors.role} />
        <span className={styles.hint}>New contacts start as <b>subscribed</b>.</span>
        {failure ? <span className={styles.error} role="alert">{failure}</span> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={onClose} disabled={saving}>Cancel</Button>
          <Button type="submit" disabled={saving}>{saving ? 'Adding…' : 'Add contact'}</Button>
        </div>
      </form>
    </Dialog>
  );
}
