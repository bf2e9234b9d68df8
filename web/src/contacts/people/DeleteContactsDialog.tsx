// Deletes one contact or the selected ones.
import { contactsApi, useWrite } from '../../workspace';
import { ConfirmDialog } from '../ConfirmDialog';
import { routes } from '../routes';

export function DeleteContactsDialog({ ids, name, onClose, onDeleted }: { ids: string[]; name?: string | null; onClose: () => void; onDeleted: (n: number) => void }) {
  const one = ids.length === 1;
  const n = ids.length.toLocaleString('en-US');
  const removing = useWrite(async () => (one ? (await contactsApi.remove(ids[0]), 1) : (await contactsApi.removeMany(ids)).deleted), {
    onDone: ({ answer }) => onDeleted(answer ?? ids.length),
    leftBehind: () => ({ what: one ? `the deletion of ${name || 'a contact'}` : `the deletion of ${n} contacts`, back: routes.people }),
    failedText: 'Could not delete.',
  });
  return (
    <ConfirmDialog title={one ? 'Delete contact' : 'Delete contacts'} testId="delete-contacts-dialog" confirm={one ? 'Delete contact' : `Delete ${n}`}
      confirmTestId="confirm-delete-contacts" danger icon="trash" failed="Could not delete." onClose={onClose}
      note="Emails already sent stay in Emails, and an address on the suppression list stays suppressed."
      removing={removing}>
      Delete <b>{one ? name || 'this contact' : `${n} contacts`}</b>? They leave every audience and automation, and this can’t be undone.
    </ConfirmDialog>
  );
}
