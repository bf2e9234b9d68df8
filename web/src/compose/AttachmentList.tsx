// The draft's attachments as chips, each with its size and a remove button.
import { translate } from '../catalog/catalog';
import type { DraftAttachment } from '../bridge/types';
import { Icon, IconButton, Tooltip, formatBytes, cx } from '../ui';
import type { DraftEditor } from './useDraftEditor';
import styles from './AttachmentList.module.css';

export function AttachmentList({ editor }: { editor: DraftEditor }) {
  const list = editor.draft?.attachments ?? [];
  if (list.length === 0) return null;
  return (
    <div className={styles.composeAttachments} data-testid="compose-attachments">
      {list.map((a: DraftAttachment, i) => {
        const failed = a.state === 'failed';
        const sized = a.state === 'ready' || a.state.startsWith('file:');
        const chip = (
          <span className={styles.attachmentChip} key={`${a.filename}-${i}`} data-testid="attachment-chip" data-state={a.state}>
            <Icon name="paperclip" size={13} />
            <span className={styles.filename} title={a.filename}>{a.filename}</span>
            <span className={cx(styles.attachmentFailed, failed && styles.attachmentFailedOn)}>
              {sized ? formatBytes(a.sizeBytes) : failed ? (a.error || translate('compose.attachmentFailed')) : translate('compose.uploading')}
            </span>
            <IconButton icon="close" size={12} box={22} title={translate('compose.removeAttachment', { name: a.filename })} onClick={() => void editor.removeAttachment(i)} />
          </span>
        );
        return failed ? <Tooltip key={`${a.filename}-${i}`} content={a.error || translate('compose.attachmentFailed')}>{chip}</Tooltip> : chip;
      })}
    </div>
  );
}
