// A recipient's round badge: initials on a colour taken from the address.
import type { RecurringRecipient } from '../bridge/recurringTypes';
import { avatarColor, recipientInitials } from './display';
import styles from './RecipientAvatar.module.css';

export function RecipientAvatar({ recipient, size, ring = true }: { recipient: Pick<RecurringRecipient, 'email' | 'name'>; size: number; ring?: boolean }) {
  return (
    <span aria-hidden="true" className={`${styles.avatar} ${ring ? styles.ring : ''}`}
      style={{ width: size, height: size, background: avatarColor(recipient.email), fontSize: size * 0.38 }}>
      {recipientInitials(recipient.name, recipient.email)}
    </span>
  );
}
