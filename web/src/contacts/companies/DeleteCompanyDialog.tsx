// Asks before a company is deleted, and deletes it; `onDeleted` follows (the company page leaves for
// the list, the editor closes).
import { companiesApi, useWrite } from '../../workspace';
import { ConfirmDialog } from '../ConfirmDialog';
import { routes } from '../routes';

export function DeleteCompanyDialog({ company, onClose, onDeleted }: { company: { id: string; name: string }; onClose: () => void; onDeleted: () => void }) {
  const removing = useWrite(() => companiesApi.remove(company.id), {
    onDone: () => onDeleted(),
    leftBehind: () => ({ what: `the deletion of ${company.name}`, back: routes.company(company.id) }),
    failedText: 'Could not delete the company.',
  });
  return (
    <ConfirmDialog title="Delete company" confirm="Delete company" confirmTestId="company-delete-confirm" failed="Could not delete the company. Try again." onClose={onClose}
      removing={removing}>
      Delete {company.name}? Its contacts stay; they are unlinked from it. This can’t be undone.
    </ConfirmDialog>
  );
}
