// The bar of the audience shown: its name and size, writing to everyone in it, rename and delete.
import { Button } from '../../ui';
import type { Audience } from '../../workspace';
import { countOf } from '../common';
import styles from './PeopleList.module.css';

export interface AudienceBarProps {
  audience: Audience;
  canWrite: boolean;
  onWrite: () => void;
  onRename: () => void;
  onDelete: () => void;
}

export function AudienceBar({ audience, canWrite, onWrite, onRename, onDelete }: AudienceBarProps) {
  return (
    <div className={styles.audienceBar} data-testid="audience-actions">
      <span className={styles.tagDot} style={{ background: audience.color }} />
      <b>{audience.name}</b>
      <span className={styles.muted}>· {countOf(audience.count, 'contact')}</span>
      <span className={styles.spacer} />
      {canWrite && audience.count > 0 ? <Button variant="secondary" icon="send" data-testid="audience-write-to-many" onClick={onWrite}>Write to everyone here</Button> : null}
      <Button variant="secondary" onClick={onRename}>Rename</Button>
      <Button variant="secondary" icon="trash" onClick={onDelete}>Delete audience</Button>
    </div>
  );
}
