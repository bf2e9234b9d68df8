// Asks before a company is deleted, and deletes it; `onDeleted` follows (the company page leaves for
// the list, the editor closes).
import { companiesApi } from '../../workspace';
import { ConfirmDialog } from '../ConfirmDialog';

export function DeleteCompanyDialog({ company, onClose, onDeleted }: { company: { id: string; name: string }; onClose: () => void; onDeleted: () => void }) {
  return (
    <ConfirmDialog title="Delete company" confirm="Delete company" confirmTestId="company-delete-confirm" failed="Could not delete the company. Try again." onClose={onClose}
      run={async () => {
        await companiesApi.remove(company.id);
        onDeleted();
      }}>
      Delete {company.name}? Its contacts stay; they are unlinked from it. This can’t be undone.
    </ConfirmDialog>
  );
}
