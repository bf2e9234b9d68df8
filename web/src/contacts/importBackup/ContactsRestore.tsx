// The backup card's restore column: the service reads the file first and
// proposes how each column is read; the user may change that, choose where
// the contacts go and what happens to those that exist, then restores.
import { Icon } from '../../ui';
import type { Audience } from '../../workspace';
import { CsvFormatFigure } from './CsvFormatFigure';
import { sizeKb, sizeLimits } from './contactsFiles';
import { FileDropZone } from './FileDropZone';
import { RestoreForm } from './RestoreForm';
import { RestoreResultView } from './RestoreResultView';
import type { ContactsBackup } from './useContactsBackup';
import styles from './BackupColumns.module.css';

const figureAlt = 'A contacts.csv with the header row name, email, audience. Name is optional, email is required, audience is optional. A name containing a comma is wrapped in quotes. A blank name is taken from the email; a blank audience becomes All subscribers.';

export function ContactsRestore({ audiences, reason, restore: r }: { audiences: Audience[]; reason: string | null; restore: ContactsBackup['restore'] }) {
  const { file, form, result, unread, busy, error } = r;
  const zoneLabel = r.reading ? 'Reading the file…' : file ? file.name : 'Choose a .csv or .vcf file, or drop it here';
  const under = file ? sizeKb(file.size) : reason ?? sizeLimits;

  return (
    <div className={styles.column}>
      <h3 className={styles.heading}><Icon name="upload" size={15} /> Restore or import</h3>
      <p className={styles.text}>Restore an Ornevo backup, or bring in contacts exported from another service. CSV and vCard (.vcf) files are both read; nothing is imported until you press Restore.</p>
      <FileDropZone label={zoneLabel} under={under} inputLabel="Contacts file to restore" inputTestId="contacts-restore-file" onFile={r.read}
        disabled={reason !== null || busy} disabledReason={reason} testId="contacts-restore-drop" />
      {!form && !result && !unread ? (
        <>
          <p className={styles.text}>Where to get an export:</p>
          <ul className={styles.list}>
            <li>Google Contacts → Export → Google CSV or vCard</li>
            <li>Outlook → People → Manage → Export contacts</li>
            <li>Apple Contacts → File → Export → Export vCard</li>
            <li>Mailchimp → Audience → All contacts → Export audience</li>
          </ul>
          <CsvFormatFigure alt={figureAlt} caption="What a contacts CSV looks like" testId="contacts-restore-format" />
        </>
      ) : null}
      {error ? <span className={styles.error} role="alert" data-testid="contacts-restore-error">{error}</span> : null}
      {unread ? (
        <div className={styles.column} role="status" data-testid="contacts-restore-unread">
          <span className={styles.ok}><Icon name="check" size={13} /> Restored. The service&apos;s summary of it could not be read, so its counts are not shown.</span>
          <button type="button" className={styles.linkButton} onClick={r.another}>Restore another file</button>
        </div>
      ) : null}
      {form ? (
        <RestoreForm preview={form.preview} choices={form.choices} onChoices={r.setChoices} audiences={audiences} onDuplicate={r.onDuplicate}
          onDuplicateChange={r.setDuplicates} busy={busy} reason={reason} onRestore={r.run} onAnother={r.another} />
      ) : null}
      {result ? <RestoreResultView result={result} onAnother={r.another} /> : null}
    </div>
  );
}
