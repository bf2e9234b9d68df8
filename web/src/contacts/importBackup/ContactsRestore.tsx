// The backup card's restore column: the service reads the file first and
// proposes how each column is read; the user may change that, choose where
// the contacts go and what happens to those that exist, then restores.
import { useReducer } from 'react';
import { Icon } from '../../ui';
import { contactsApi, type Audience } from '../../workspace';
import { CsvFormatFigure } from './CsvFormatFigure';
import { restoreDefaults, restoreMapping, restoreTarget, sizeKb, sizeLimits } from './contactsFiles';
import { FileDropZone } from './FileDropZone';
import { RestoreForm } from './RestoreForm';
import { restoreReducer, restoreStart } from './restoreFlow';
import { RestoreResultView } from './RestoreResultView';
import styles from './BackupColumns.module.css';

const figureAlt = 'A contacts.csv with the header row name, email, audience. Name is optional, email is required, audience is optional. A name containing a comma is wrapped in quotes. A blank name is taken from the email; a blank audience becomes All subscribers.';
const messageOf = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

export function ContactsRestore({ audiences, reason, onRestored }: { audiences: Audience[]; reason: string | null; onRestored: () => void }) {
  const [s, dispatch] = useReducer(restoreReducer, restoreStart);
  const { onDuplicate, error } = s;
  const file = s.phase === 'empty' ? null : s.file;
  const busy = s.phase === 'reading' || s.phase === 'restoring';
  const form = s.phase === 'ready' || s.phase === 'restoring' ? s : null;
  const result = s.phase === 'restored' ? s.result : null;

  const read = async (f: File) => {
    dispatch({ type: 'read', file: f });
    try {
      const p = await contactsApi.restorePreview(f, f.name);
      dispatch({ type: 'previewed', preview: p, choices: restoreDefaults(p) });
    } catch (e) {
      dispatch({ type: 'readFailed', error: messageOf(e, 'That file could not be read. Check it and try again.') });
    }
  };

  const restore = async () => {
    if (s.phase !== 'ready') return;
    const { file: f, preview, choices } = s;
    dispatch({ type: 'restore' });
    try {
      const restored = await contactsApi.restore(f, { mapping: restoreMapping(preview, choices.targets), target: restoreTarget(choices), onDuplicate }, f.name);
      dispatch({ type: 'restored', result: restored });
      onRestored();
    } catch (e) {
      dispatch({ type: 'restoreFailed', error: messageOf(e, 'The restore failed. Check the file and try again.') });
    }
  };

  const reset = () => dispatch({ type: 'another' });

  const zoneLabel = s.phase === 'reading' ? 'Reading the file…' : file ? file.name : 'Choose a .csv or .vcf file, or drop it here';
  const under = file ? sizeKb(file.size) : reason ?? sizeLimits;

  return (
    <div className={styles.column}>
      <h3 className={styles.heading}><Icon name="upload" size={15} /> Restore or import</h3>
      <p className={styles.text}>Restore an Ornevo backup, or bring in contacts exported from another service. CSV and vCard (.vcf) files are both read; nothing is imported until you press Restore.</p>
      <FileDropZone label={zoneLabel} under={under} inputLabel="Contacts file to restore" inputTestId="contacts-restore-file" onFile={(f) => void read(f)}
        disabled={reason !== null || busy} disabledReason={reason} testId="contacts-restore-drop" />
      {!form && !result ? (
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
      {form ? (
        <RestoreForm preview={form.preview} choices={form.choices} onChoices={(choices) => dispatch({ type: 'choices', choices })} audiences={audiences} onDuplicate={onDuplicate}
          onDuplicateChange={(d) => dispatch({ type: 'duplicates', onDuplicate: d })} busy={busy} reason={reason} onRestore={() => void restore()} onAnother={reset} />
      ) : null}
      {result ? <RestoreResultView result={result} onAnother={reset} /> : null}
    </div>
  );
}
