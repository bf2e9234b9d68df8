// The first three recipients' avatars, overlapping, and a pill for the rest.
import type { RecurringRecipient } from '../bridge/recurringTypes';
import { RecipientAvatar } from './RecipientAvatar';
import styles from './RecipientStack.module.css';

export function RecipientStack({ recipients }: { recipients: RecurringRecipient[] }) {
  const rest = recipients.length - 3;
  return (
    <span className={styles.stack} data-testid="recipient-stack">
      {recipients.slice(0, 3).map((r, i) => (
        <span key={`${r.email}-${i}`} className={styles.item}><RecipientAvatar recipient={r} size={22} /></span>
      ))}
      {rest > 0 ? <span className={styles.more}>{`+${rest}`}</span> : null}
    </span>
  );
}
