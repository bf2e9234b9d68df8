// The message read in place: its conversation as open thread items, with
// Reply, Forward and Open in Mail.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { Desk } from '../frame/desk';
import { AnimatedDialog, Button } from '../ui';
import { OpenThreadItem } from '../mail';
import { calendarStore, useCalendar } from './calendarStore';
import { leaveForMail, replyInMail } from './actions';
import styles from './ReadingDialog.module.css';

export function ReadingDialog({ desk }: { desk: Desk }) {
  const readId = useCalendar((s) => s.readId);
  const client = useQueryClient();
  const detail = useQuery({
    queryKey: ['message', readId],
    queryFn: () => engineApi.openMessage(readId as string),
    enabled: readId !== null,
  });
  const data = readId !== null && detail.data && (detail.data.row?.id ?? readId) === readId ? detail.data : undefined;
  const title = data ? data.subject || translate('calendar.noSubject') : translate('calendar.mail.opening');
  const row = data?.row;
  const id = readId ?? '';
  let body;
  if (detail.isError) body = <div role="alert" className={styles.error} data-testid="calendar-read-error">{errorText(detail.error)}</div>;
  else if (!data) body = <div className={styles.opening}>{translate('calendar.mail.opening')}</div>;
  else {
    const folder = row?.folder;
    const canReply = !row?.outgoing && folder !== 'spam' && folder !== 'trash' && folder !== 'drafts';
    body = (
      <div data-testid="calendar-read">
        {data.items.map((item) => (
          <OpenThreadItem key={item.id} item={item} messageId={id} desk={desk}
            onRefresh={() => void client.invalidateQueries({ queryKey: ['message', id] })} />
        ))}
        <div className={styles.actions}>
          {canReply ? <Button variant="secondary" icon="reply" onClick={() => replyInMail(id, folder, 'reply')} data-testid="calendar-reply">{translate('action.reply')}</Button> : null}
          {folder !== 'drafts' ? <Button variant="secondary" icon="arrow" onClick={() => replyInMail(id, folder, 'forward')} data-testid="calendar-forward">{translate('action.forward')}</Button> : null}
          <span className={styles.spacer} />
          <Button variant="secondary" onClick={() => leaveForMail(id, folder)} data-testid="calendar-open-in-mail">{translate('calendar.openInMail')}</Button>
        </div>
      </div>
    );
  }
  return (
    <AnimatedDialog open={readId !== null} onClose={() => calendarStore.getState().read(null)} title={title} width={720} testId="calendar-read-dialog">
      {body}
    </AnimatedDialog>
  );
}
