// What a send of Write to many did: how many copies were queued, and who was skipped and why.
import { Badge } from '../../ui';
import type { PersonalisedSendResult } from '../../workspace';
import styles from './WriteToManyDialog.module.css';

export function SendResult({ result }: { result: PersonalisedSendResult }) {
  const shown = result.skipped.slice(0, 8);
  if (result.unreadAnswer) {
    return (
      <div className={styles.result} data-testid="wtm-result">
        <span className={styles.row}>
          <Badge kind="blue">Sent</Badge>
          <span>The service took the send but its answer could not be read, so the copies are not counted here. They show in <a href="/logs">Emails</a> in a few seconds.</span>
        </span>
      </div>
    );
  }
  return (
    <div className={styles.result} data-testid="wtm-result">
      <span className={styles.row}>
        <Badge kind="blue">{`${result.queued.length} queued`}</Badge>
        {result.skipped.length > 0 ? <Badge kind="amber">{`${result.skipped.length} skipped`}</Badge> : null}
        <span>Each one shows in <a href="/logs">Emails</a> in a few seconds.</span>
      </span>
      {shown.map((s) => <span key={s.contactId} className={styles.hint}>{`${s.email} — ${s.message}`}</span>)}
      {result.skipped.length > 8 ? <span className={styles.hint}>{`and ${result.skipped.length - 8} more`}</span> : null}
    </div>
  );
}
