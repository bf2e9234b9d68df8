// Asks before a company is deleted, and deletes it.
import { useState } from 'react';
import { Button, Dialog } from '../../ui';
import { companiesApi } from '../../workspace';
import { contactsRouter } from '../contactsRouter';
import { type CompanyView } from './companies';
import { routes } from '../routes';
import styles from './CompanyPage.module.css';
import { errorText } from './companies';

export function DeleteCompanyDialog({ company, onClose }: { company: CompanyView; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      await companiesApi.remove(company.id);
      contactsRouter.navigate(routes.companies);
    } catch (err) {
      setError(errorText(err, 'Could not delete the company. Try again.'));
      setBusy(false);
    }
  };
  return (
    <Dialog open onClose={onClose} title="Delete company" width={420}>
      <p>Delete {company.name}? Its contacts stay; they are unlinked from it. This can’t be undone.</p>
      {error ? <p className={styles.actionError} role="alert">{error}</p> : null}
      <div className={styles.dialogButtons}>
        <Button variant="secondary" onClick={onClose}>Cancel</Button>
        <Button disabled={busy} onClick={() => void run()} data-testid="company-delete-confirm">{busy ? 'Deleting…' : 'Delete company'}</Button>
      </div>
    </Dialog>
  );
}
