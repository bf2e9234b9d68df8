// The backup card's restore column: the service reads the file first and
// proposes how each column is read; the user may change that, choose where
// the contacts go and what happens to those that exist, then restores.
import { useState } from 'react';
import { Button, Icon } from '../../ui';
import { contactsApi, type Audience, type RestorePreview, type RestoreResult } from '../../workspace';
import { CsvFormatFigure } from './CsvFormatFigure';
import {
  changeTarget, fileAudiencesNote, hiddenColumnsNote, restoreBlocked, restoreButton, restoreDefaults, restoreMapping, restoreTarget,
  rowsBadge, shownColumns, sizeKb, sizeLimits, sourceLine, targetOptions, type RestoreChoices,
} from './contactsFiles';
import { FileDropZone } from './FileDropZone';
import { RestoreResultView } from './RestoreResultView';
import styles from './BackupColumns.module.css';

const figureAlt = 'A contacts.csv with the header row name, email, audience. Name is optional, email is required, audience is optional. A name containing a comma is wrapped in quotes. A blank name is taken from the email; a blank audience becomes All subscribers.';
const messageOf = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

export function ContactsRestore({ audiences, reason, onRestored }: { audiences: Audience[]; reason: string | null; onRestored: () => void }) {
  const [file, setFile] = useState<File | null>(null);
  const [busy, setBusy] = useState<'preview' | 'restore' | null>(null);
  const [preview, setPreview] = useState<RestorePreview | null>(null);
  const [choices, setChoices] = useState<RestoreChoices | null>(null);
  const [onDuplicate, setOnDuplicate] = useState<'skip' | 'update'>('skip');
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<RestoreResult | null>(null);

  const read = async (f: File) => {
    setFile(f);
    setPreview(null);
    setResult(null);
    setError(null);
    setBusy('preview');
    try {
      const p = await contactsApi.restorePreview(f, f.name);
      setPreview(p);
      setChoices(restoreDefaults(p));
    } catch (e) {
      setError(messageOf(e, 'That file could not be read. Check it and try again.'));
    } finally {
      setBusy(null);
    }
  };

  const restore = async () => {
    if (!file || !preview || !choices) return;
    setBusy('restore');
    setError(null);
    try {
      setResult(await contactsApi.restore(file, { mapping: restoreMapping(preview, choices.targets), target: restoreTarget(choices), onDuplicate }, file.name));
      onRestored();
    } catch (e) {
      setError(messageOf(e, 'The restore failed. Check the file and try again.'));
    } finally {
      setBusy(null);
    }
  };

  const reset = () => {
    setFile(null);
    setPreview(null);
    setChoices(null);
    setResult(null);
    setError(null);
  };

  const zoneLabel = busy === 'preview' ? 'Reading the file…' : file ? file.name : 'Choose a .csv or .vcf file, or drop it here';
  const under = file ? sizeKb(file.size) : reason ?? sizeLimits;

  return (
    <div className={styles.column}>
      <h3 className={styles.heading}><Icon name="upload" size={15} /> Restore or import</h3>
      <p className={styles.text}>Restore a Ornevo backup, or bring in contacts exported from another service. CSV and vCard (.vcf) files are both read; nothing is imported until you press Restore.</p>
      <FileDropZone label={zoneLabel} under={under} inputLabel="Contacts file to restore" inputTestId="contacts-restore-file" onFile={(f) => void read(f)}
        disabled={reason !== null || busy !== null} disabledReason={reason} testId="contacts-restore-drop" />
      {!preview && !result ? (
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
      {preview && choices && !result ? (
        <RestoreForm preview={preview} choices={choices} onChoices={setChoices} audiences={audiences} onDuplicate={onDuplicate} onDuplicateChange={setOnDuplicate}
          busy={busy !== null} reason={reason} onRestore={() => void restore()} onAnother={reset} />
      ) : null}
      {result ? <RestoreResultView result={result} onAnother={reset} /> : null}
    </div>
  );
}

function RestoreForm({ preview, choices, onChoices, audiences, onDuplicate, onDuplicateChange, busy, reason, onRestore, onAnother }: {
  preview: RestorePreview;
  choices: RestoreChoices;
  onChoices: (c: RestoreChoices) => void;
  audiences: Audience[];
  onDuplicate: 'skip' | 'update';
  onDuplicateChange: (d: 'skip' | 'update') => void;
  busy: boolean;
  reason: string | null;
  onRestore: () => void;
  onAnother: () => void;
}) {
  const line = sourceLine(preview);
  const shown = shownColumns(preview, choices.targets);
  const hidden = hiddenColumnsNote(preview.columns.length - shown.length);
  const noEmail = !restoreMapping(preview, choices.targets).includes('email');
  const offersFile = choices.targets.includes('audience');
  const destination = !offersFile && choices.destination === 'file' ? 'new' : choices.destination;
  const set = (patch: Partial<RestoreChoices>) => onChoices({ ...choices, ...patch });
  const blocked = restoreBlocked(preview, { ...choices, destination }) || busy || reason !== null;
  return (
    <>
      <div className={styles.source} data-testid="contacts-restore-source">
        <Icon name="check" size={14} />
        <span>{line.before}<em>{line.strong}</em>{line.after}</span>
        <span className={styles.badge}>{rowsBadge(preview)}</span>
      </div>
      <table className={styles.table} data-testid="contacts-restore-mapping">
        <thead><tr><th>{preview.format === 'vcf' ? 'Field' : 'Column'}</th><th>First values</th><th>Import as</th></tr></thead>
        <tbody>
          {shown.map((i) => {
            const c = preview.columns[i];
            // A file without a header row has no names for its columns.
            const header = c.header ?? `Column ${i + 1}`;
            const target = choices.targets[i] ?? c.target;
            return (
              <tr key={i} data-ignored={target === 'ignore' ? '' : undefined}>
                <td className={styles.header} title={header}>{header}</td>
                <td className={styles.samples}>{c.samples.length ? c.samples.join(' · ') : 'No data'}</td>
                <td>
                  <select className="ornevo-input" aria-label={`Import "${header}" as`} value={target}
                    onChange={(e) => set({ targets: choices.targets.map((t, k) => (k === i ? changeTarget(e.target.value, c.target) : t)) })}>
                    {targetOptions(target, c.target).map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
                  </select>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {hidden ? <p className={styles.text}>{hidden}</p> : null}
      {noEmail ? <div className={styles.alert} role="alert">Choose which column holds the email address.</div> : null}
      <label className={styles.field}>
        <span>Put contacts in</span>
        <select className="ornevo-input" value={destination} onChange={(e) => set({ destination: e.target.value })} data-testid="contacts-restore-audience">
          {offersFile ? <option value="file">The audiences named in the file</option> : null}
          <option value="new">A new audience…</option>
          {audiences.map((a) => <option key={a.id} value={a.id}>{a.name}</option>)}
        </select>
      </label>
      {destination === 'new' ? (
        <label className={styles.field}>
          <span>New audience name</span>
          <input className="ornevo-input" maxLength={100} placeholder="Audience name" value={choices.newAudience} onChange={(e) => set({ newAudience: e.target.value })}
            data-testid="contacts-restore-new-audience" />
        </label>
      ) : null}
      {destination === 'file' ? (
        <label className={styles.radio}>
          <input type="checkbox" checked={choices.createAudiences} onChange={(e) => set({ createAudiences: e.target.checked })} />
          <span>Create the audiences that don't exist yet<small>{fileAudiencesNote(preview.fileAudiences)}</small></span>
        </label>
      ) : null}
      <fieldset className={`${styles.column} ${styles.bareFieldset}`}>
        <legend className={styles.field}>Already a contact</legend>
        <label className={styles.radio}>
          <input type="radio" name="restore-duplicate" checked={onDuplicate === 'skip'} onChange={() => onDuplicateChange('skip')} />
          <span>Skip it<small>The contact you have stays exactly as it is.</small></span>
        </label>
        <label className={styles.radio}>
          <input type="radio" name="restore-duplicate" checked={onDuplicate === 'update'} onChange={() => onDuplicateChange('update')} data-testid="contacts-restore-update" />
          <span>Update it<small>Name, audience and custom fields from the file. Never re-subscribes anyone.</small></span>
        </label>
      </fieldset>
      <div className={styles.buttons}>
        <Button icon="upload" disabled={blocked} disabledReason={reason} onClick={onRestore} data-testid="contacts-restore-submit">
          {busy ? 'Restoring…' : restoreButton(preview.totalRows)}
        </Button>
        <button type="button" className={styles.linkButton} onClick={onAnother}>Choose another file</button>
      </div>
      <p className={styles.text}>An import never adds anyone to your suppression list. Unsubscribed and bounced contacts keep that status.</p>
    </>
  );
}
