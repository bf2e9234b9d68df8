// The foot of a compose form: toolbar, save state, discard and send.
import { translate } from '../catalog/catalog';
import { Button } from '../ui';
import { SendButton } from './SendButton';
import { Toolbar } from './Toolbar';
import { type DraftEditor } from './useDraftEditor';
import { useBody } from './useBody';
import styles from './BottomBar.module.css';

export function BottomBar({ editor, canSend, onSend, onSchedule, onDiscard, onUseTemplate, body }: {
  editor: DraftEditor;
  canSend: boolean;
  onSend: () => void;
  onSchedule: (at: number) => void;
  onDiscard: () => void;
  onUseTemplate?: () => void;
  body: ReturnType<typeof useBody>;
}) {
  return (
    <div className={styles.row2}>
      <Toolbar editor={editor} body={body.ref} format={body.format} insert={body.insert} onUseTemplate={onUseTemplate} />
      {/* One block that never wraps apart, with the save state in a place of its own: a status appearing moves nothing. */}
      <span className={styles.end}>
        <span className={styles.saveStatus} data-testid="save-status">
          {editor.status === 'saving' ? translate('compose.saving') : editor.status === 'saved' ? translate('compose.draftSaved') : ''}
        </span>
        <Button variant="secondary" onClick={onDiscard} data-testid="discard">{translate('action.discard')}</Button>
        <SendButton disabled={!canSend} onSend={onSend} onSchedule={onSchedule} />
      </span>
    </div>
  );
}
