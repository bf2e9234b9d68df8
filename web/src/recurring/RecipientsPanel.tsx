// The people a recurring send goes to, in its detail.
import { translate } from '../catalog/catalog';
import type { RecurringSendDetail } from '../bridge/recurringTypes';
import { RecipientAvatar } from './RecipientAvatar';
import { peopleText } from './display';
import styles from './RecipientsPanel.module.css';

export function RecipientsPanel({ send }: { send: RecurringSendDetail }) {
  return (
    <div className={styles.panel}>
      <div className={styles.title}>{`${translate('recurring.to')} · ${peopleText(send.recipients.length)}`}</div>
      <div className={styles.people}>
        {send.recipients.map((r, i) => (
          <div key={`${r.email}-${i}`} className={styles.person}>
            <RecipientAvatar recipient={r} size={28} />
            <div className={styles.text}>
              {r.name ? <span>{r.name}</span> : null}
              <span className={styles.address}>{r.email}</span>
            </div>
          </div>
        ))}
      </div>
      <div className={styles.hint}>{translate('recurring.toHint')}</div>
    </div>
  );
}
