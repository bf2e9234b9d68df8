// The backup card's download column: CSV or vCard, all contacts or one audience.
import { Button, Icon } from '../../ui';
import type { AudienceList } from '../../workspace';
import type { ContactsBackup } from './useContactsBackup';
import styles from './BackupColumns.module.css';

export function BackupDownload({ audiences, reason, download }: { audiences: AudienceList | undefined; reason: string | null; download: ContactsBackup['download'] }) {
  const { format, setFormat, audience, setAudience, running, done, error } = download;
  return (
    <div className={styles.column}>
      <h3 className={styles.heading}><Icon name="download" size={15} /> Download a backup</h3>
      <p className={styles.text}>CSV keeps every field (audience, status, date added and custom fields) and restores here exactly. vCard opens in Apple Contacts, Google Contacts and Outlook.</p>
      <div role="radiogroup" aria-label="Format" className={styles.formats} data-testid="contacts-backup-format">
        {([['csv', 'CSV', 'Every field, restores exactly'], ['vcf', 'vCard', 'For address books']] as const).map(([value, label, small]) => (
          <button key={value} type="button" role="radio" aria-checked={format === value} className={styles.format} data-value={value} onClick={() => setFormat(value)}>
            <b>{label}</b><small>{small}</small>
          </button>
        ))}
      </div>
      <label className={styles.field}>
        <span>Contacts</span>
        <select className="ornevo-input" value={audience} onChange={(e) => setAudience(e.target.value)} data-testid="contacts-backup-audience">
          <option value="">All contacts{audiences && audiences.totalContacts !== null ? ` (${audiences.totalContacts.toLocaleString('en-US')})` : ''}</option>
          {(audiences?.audiences ?? []).map((a) => <option key={a.id} value={a.id}>{a.name} ({a.count.toLocaleString('en-US')})</option>)}
        </select>
      </label>
      <Button icon="download" disabled={running || reason !== null} disabledReason={reason} onClick={download.run} data-testid="contacts-backup-download">
        {running ? 'Preparing…' : `Download ${format === 'csv' ? 'CSV' : 'vCard'}`}
      </Button>
      {done ? <span className={styles.ok} role="status"><Icon name="check" size={13} /> Downloaded {done}</span> : null}
      {error ? <span className={styles.error} role="alert">{error}</span> : null}
    </div>
  );
}
