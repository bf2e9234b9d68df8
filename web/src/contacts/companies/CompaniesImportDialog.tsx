// The dialog that adds or completes many companies from one CSV file. The service reads the file
// and proposes a mapping; every change of the mapping is previewed again after a pause; the result
// lists the refused rows and offers them as a CSV. Each opening mounts it anew, so nothing of an
// earlier import is left. `useCompaniesImport` owns the requests and the steps.
import { useRef } from 'react';
import { Button, Dialog } from '../../ui';
import { ImportChooseStep } from './ImportChooseStep';
import { ImportMappingStep } from './ImportMappingStep';
import { ImportResult } from './ImportResult';
import { useCompaniesImport } from './useCompaniesImport';
import styles from './CompaniesImportDialog.module.css';

export function CompaniesImportDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const im = useCompaniesImport();
  const input = useRef<HTMLInputElement>(null);
  const pick = () => input.current?.click();

  if (im.result !== undefined) {
    return (
      <Dialog open={open} onClose={onClose} title="Import complete" width={600} testId="companies-import-dialog">
        <ImportResult result={im.result} onDone={onClose} />
      </Dialog>
    );
  }
  return (
    <Dialog open={open} onClose={onClose} title="Import companies" width={760} testId="companies-import-dialog">
      <div className={styles.body}>
        <input ref={input} type="file" hidden accept=".csv,.txt,text/csv" data-testid="companies-import-file"
          onChange={(e) => { const f = e.target.files?.[0]; e.target.value = ''; if (f) im.choose(f); }} />
        {im.preview ? <ImportMappingStep im={im} preview={im.preview} onPick={pick} /> : <ImportChooseStep im={im} onPick={pick} />}
        {im.error ? <p role="alert" className={styles.alert} data-testid="companies-import-error">{im.error}</p> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" disabled={im.importing} onClick={onClose}>Cancel</Button>
          {im.preview ? <Button icon="upload" disabled={!im.canImport} onClick={im.runImport} data-testid="companies-import-submit">{im.importing ? 'Importing…' : 'Import'}</Button> : null}
        </div>
      </div>
    </Dialog>
  );
}
