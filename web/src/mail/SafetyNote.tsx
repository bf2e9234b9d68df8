// The warning above a message whose sender, links or attachments look unsafe.
import { translate } from '../catalog/catalog';
import type { ThreadItem } from '../bridge/types';
import { attachmentFlagged, attachmentReasons } from './safety';
import styles from './SafetyNote.module.css';

export function SafetyNote({ item }: { item: ThreadItem }) {
  const links = item.safety?.links ?? [];
  const flaggedFiles = (item.attachments ?? []).filter(attachmentFlagged);
  if (links.length === 0 && flaggedFiles.length === 0) return null;
  const n = links.length + (item.safety?.moreLinks ?? 0);
  const anyFile = flaggedFiles.some((a) => a.file?.flagged);
  return (
    <div className={styles.safetyNote} role="note" aria-label={translate('safety.label')} data-testid="safety-note" data-level={item.safety?.level ?? 'none'}>
      <strong>{translate('safety.label')}</strong>
      {flaggedFiles.length ? (
        <div data-testid="safety-note-files">
          <div>{anyFile ? translate(flaggedFiles.length === 1 ? 'safety.anyFiles.one' : 'safety.anyFiles.many', { count: flaggedFiles.length })
            : translate(flaggedFiles.length === 1 ? 'safety.files.one' : 'safety.files.many', { count: flaggedFiles.length })}</div>
          {flaggedFiles.map((a) => (
            <div key={a.id}><span className={styles.filename}>{a.filename}</span> — {attachmentReasons(a).join(' ')}</div>
          ))}
          {anyFile ? <div data-testid="safety-note-files-note">{translate('safety.anyFiles.note')}</div> : null}
        </div>
      ) : null}
      {links.length ? (
        <div data-testid="safety-note-links">
          <div>{translate(n === 1 ? 'safety.links.one' : 'safety.links.many', { count: n })}</div>
          {links.slice(0, 3).map((l) => <div key={l.key}>{translate('safety.link.line', { shown: l.shown, target: l.target })}</div>)}
          {n > 3 ? <div>{translate('safety.link.more', { count: n - 3 })}</div> : null}
        </div>
      ) : null}
    </div>
  );
}
