// The Contacts backup page's card: download a backup on the left, restore or
// import a contacts file on the right. Its container, `useContactsBackup`,
// owns the reads and writes; this lays out the two columns.
import { Icon } from '../../ui';
import { BackupDownload } from './BackupDownload';
import { backupSubtitle } from './contactsFiles';
import { ContactsRestore } from './ContactsRestore';
import { useContactsBackup } from './useContactsBackup';
import styles from './ContactsBackupCard.module.css';

export function ContactsBackupCard() {
  const page = useContactsBackup();
  return (
    <section className={styles.card} data-testid="contacts-backup-card">
      <header className={styles.head}>
        <Icon name="users" size={18} />
        <div>
          <h2 className={styles.title}>Contacts</h2>
          <p className={styles.subtitle}>{backupSubtitle(page.audiences)}</p>
        </div>
      </header>
      <div className={styles.columns}>
        <BackupDownload audiences={page.audiences} reason={page.exportReason} download={page.download} />
        <ContactsRestore audiences={page.audiences?.audiences ?? []} reason={page.importReason} restore={page.restore} />
      </div>
    </section>
  );
}
