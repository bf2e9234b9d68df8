// What a restore did: the four counts, the note, the reasons and the skipped rows.
import type { RestoreResult } from '../../workspace';
import { ContactsLink } from '../ContactsLink';
import { restoreNote } from './contactsFiles';
import { routes } from '../routes';
import { SkippedRows } from './SkippedRows';
import styles from './BackupColumns.module.css';

export function RestoreResultView({ result: r, onAnother }: { result: RestoreResult; onAnother: () => void }) {
  const tiles: [string, number, string][] = [
    ['Created', r.created, 'good'],
    ['Updated', r.updated, 'accent'],
    ['Skipped duplicates', r.duplicates, 'warn'],
    ['Invalid', r.invalid, 'bad'],
  ];
  return (
    <div className={styles.column} role="status" data-testid="contacts-restore-result">
      <div className={styles.tiles}>
        {tiles.map(([label, n, tone]) => (
          <div key={label} className={styles.tile} data-tone={n > 0 ? tone : undefined}><b>{n.toLocaleString('en-US')}</b><span>{label}</span></div>
        ))}
      </div>
      <p className={styles.text}>{restoreNote(r)}</p>
      {r.reasons.length || r.skippedRows.length ? <SkippedRows reasons={r.reasons} rows={r.skippedRows} maxHeight={180} /> : null}
      <div className={styles.buttons}>
        <ContactsLink to={routes.people} className={styles.linkButton}>View contacts →</ContactsLink>
        <button type="button" className={styles.linkButton} onClick={onAnother}>Restore another file</button>
      </div>
    </div>
  );
}
