// The restore form: what the service read from the file, how each column is read (which the user
// may change), where the contacts go and what happens to those that exist.
import { Button, Icon } from '../../ui';
import type { Audience, RestorePreview } from '../../workspace';
import { changeTarget, fileAudiencesNote, hiddenColumnsNote, restoreBlocked, restoreButton, restoreMapping, rowsBadge, shownColumns, sourceLine, targetOptions, type RestoreChoices } from './contactsFiles';
import styles from './BackupColumns.module.css';

export function RestoreForm({ preview, choices, onChoices, audiences, onDuplicate, onDuplicateChange, busy, reason, onRestore, onAnother }: {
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
          <span>Create the audiences that don't exist yet<small>{fileAudiencesNote(preview.fileAudiences, audiences)}</small></span>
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
