// The one-step contacts import: a CSV or vCard file goes to the service as it
// is, and the dialog shows what was imported and why rows were skipped.
import { Button, Dialog } from '../../ui';
import type { Audience, ImportResult } from '../../workspace';
import { CsvFormatFigure } from './CsvFormatFigure';
import { saveCsv } from '../../shared/download';
import { defaultAudienceName, exampleContactsCsv, importSummary, sizeKb, sizeLimits } from './contactsFiles';
import { FileDropZone } from './FileDropZone';
import { SkippedRows } from './SkippedRows';
import { useImportContacts } from './useImportContacts';
import styles from './ImportContactsDialog.module.css';

const figureAlt = 'A contacts.csv with the header row name, email, audience in columns A, B and C. Name is optional, email is required, audience is optional. A name containing a comma is wrapped in quotes. A blank name is taken from the email; a blank audience becomes All subscribers.';

export function ImportContactsDialog({ audiences, onClose, onResult }: { audiences: Audience[]; onClose: () => void; onResult: (r: ImportResult | null) => void }) {
  const { file, busy, outcome, error, choose, run } = useImportContacts();
  const fallback = defaultAudienceName(audiences);
  const result = outcome?.result ?? null;

  const close = () => {
    if (outcome) onResult(result);
    onClose();
  };

  if (outcome && !result) {
    return (
      <Dialog open onClose={close} title="Import complete" width={560} testId="import-dialog">
        <div className={styles.stack} data-testid="import-result">
          <p className={styles.text}>The file was imported, but the service&apos;s summary of it could not be read. The table shows the contacts now.</p>
          <div className={styles.buttons}><Button onClick={close} data-testid="import-done">Done</Button></div>
        </div>
      </Dialog>
    );
  }

  if (result) {
    return (
      <Dialog open onClose={close} title="Import complete" width={560} testId="import-dialog">
        <div className={styles.stack} data-testid="import-result">
          <div className={styles.tiles}>
            <div className={styles.tile} data-tone={result.imported > 0 ? 'good' : undefined}><b>{result.imported.toLocaleString('en-US')}</b><span>Imported</span></div>
            <div className={styles.tile} data-tone={result.skipped > 0 ? 'warn' : undefined}><b>{result.skipped.toLocaleString('en-US')}</b><span>Skipped</span></div>
            <div className={styles.tile}><b>{result.total.toLocaleString('en-US')}</b><span>Rows in file</span></div>
          </div>
          <p className={styles.text}>{importSummary(result)}</p>
          {result.skipped > 0 ? <SkippedRows heading="Why rows were skipped" reasons={result.reasons} rows={result.skippedRows} maxHeight={190} /> : null}
          <div className={styles.buttons}><Button onClick={close} data-testid="import-done">Done</Button></div>
        </div>
      </Dialog>
    );
  }

  return (
    <Dialog open onClose={close} title="Import contacts" width={720} testId="import-dialog">
      <div className={styles.stack}>
        <p className={styles.text}>Upload a <b>.csv</b> with one contact per row, laid out like this:</p>
        <CsvFormatFigure alt={figureAlt} testId="import-format" />
        <dl className={styles.key} data-testid="import-format-key">
          <dt><span className={styles.letter}>A</span><code>name</code> <i>optional</i></dt>
          <dd>The contact's full name. Left blank, it is taken from the email: <code>ada.lovelace@example.com</code> becomes Ada Lovelace. A name with a comma goes in quotes: <code>"Hopper, Grace"</code></dd>
          <dt><span className={styles.letter}>B</span><code>email</code> <i>required</i></dt>
          <dd>One valid address per row. A row without one, or with an address already in your contacts, is skipped.</dd>
          <dt><span className={styles.letter}>C</span><code>audience</code> <i>optional</i></dt>
          <dd>The name of an audience that already exists (listed below). Left blank, the contact goes to <b>{fallback}</b>.</dd>
        </dl>
        <p className={styles.small}>Row 1 is an optional header. With it, the columns may be in any order and extra columns are ignored; without it, keep the order <b>A name, B email, C audience</b>.</p>
        <p className={styles.small}>Exports from Google Contacts, Outlook, Mailchimp, Brevo and Resend, and vCard (<b>.vcf</b>) files from Apple Contacts, Google or Outlook, are recognised too. To adjust the column mapping or create audiences, use <a href="/backups" onClick={close}>Backup &amp; restore</a>.</p>
        <FileDropZone label={file ? file.name : 'Choose a CSV or vCard file or drop it here'} inputLabel="CSV file or vCard" inputTestId="import-file"
          under={file ? sizeKb(file.size) : sizeLimits} onFile={choose} />
        <button type="button" className={styles.linkButton} onClick={() => saveCsv('ornevo-contacts-example.csv', exampleContactsCsv(audiences))}
          data-testid="import-example">Download an example CSV</button>
        <div className={styles.box}>
          <b>Audiences must already exist</b>
          <div className={styles.badges} data-testid="import-known-audiences">
            {audiences.map((a) => <span key={a.id} className={styles.badge}><span className={styles.dot} style={{ background: a.color }} />{a.name}</span>)}
          </div>
          <span className={styles.small}>Rows naming any other audience are skipped and listed in the result. No audience is created for them. Leave the column blank to use <b>{fallback}</b>.</span>
        </div>
        {error ? <span className={styles.error} role="alert" data-testid="import-error">{error}</span> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" onClick={close} disabled={busy}>Cancel</Button>
          <Button icon="upload" disabled={!file || busy} onClick={run} data-testid="import-submit">{busy ? 'Importing…' : 'Import contacts'}</Button>
        </div>
      </div>
    </Dialog>
  );
}
