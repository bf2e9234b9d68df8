// The Contacts backup page's card: download a backup on the left, restore or
// import a contacts file on the right.
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Icon } from '../../ui';
import { audiencesApi } from '../../workspace';
import { BackupDownload } from './BackupDownload';
import { backupSubtitle } from './contactsFiles';
import { ContactsRestore } from './ContactsRestore';
import { usePermissionReason } from '../workspaceUser';
import styles from './ContactsBackupCard.module.css';

export function ContactsBackupCard() {
  const accountId = useApp((s) => s.accountId);
  const audiences = useQuery({ queryKey: ['wsBackupAudiences', accountId], queryFn: ({ signal }) => audiencesApi.list({ signal }), retry: false });
  const exportReason = usePermissionReason('manage:contacts', 'export contacts');
  const importReason = usePermissionReason('manage:contacts', 'import contacts');
  return (
    <section className={styles.card} data-testid="contacts-backup-card">
      <header className={styles.head}>
        <Icon name="users" size={18} />
        <div>
          <h2 className={styles.title}>Contacts</h2>
          <p className={styles.subtitle}>{backupSubtitle(audiences.data)}</p>
        </div>
      </header>
      <div className={styles.columns}>
        <BackupDownload audiences={audiences.data} reason={exportReason} />
        <ContactsRestore audiences={audiences.data?.audiences ?? []} reason={importReason} onRestored={() => void audiences.refetch()} />
      </div>
    </section>
  );
}
