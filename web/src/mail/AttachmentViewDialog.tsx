// An attachment shown inside the app: a picture, or a file's first megabyte as text.
import { translate } from '../catalog/catalog';
import { Dialog } from '../ui';
import styles from './AttachmentViewDialog.module.css';

export type AttachmentView = { kind: 'image'; src: string } | { kind: 'text'; text: string; truncated: boolean };

export function AttachmentViewDialog({ name, view, onClose }: { name: string; view: AttachmentView | null; onClose: () => void }) {
  return (
    <Dialog open={view !== null} onClose={onClose} title={name} width={760} testId="attachment-view">
      {view?.kind === 'image' ? (
        <img className={styles.image} src={view.src} alt={name} data-testid="attachment-image" />
      ) : view ? (
        <>
          {view.truncated ? <div className={styles.note} role="note">{translate('attachment.truncated')}</div> : null}
          <pre className={`ov-selectable ${styles.text}`} data-testid="attachment-text">{view.text}</pre>
        </>
      ) : null}
    </Dialog>
  );
}
