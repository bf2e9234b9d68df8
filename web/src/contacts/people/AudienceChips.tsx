// The audience filter of the people list: every contact, each audience with its count, and a new one.
import { Icon } from '../../ui';
import type { Audience } from '../../workspace';
import styles from './PeopleList.module.css';

export interface AudienceChipsProps {
  audiences: readonly Audience[];
  chosen: string | null;
  total: number;
  canManage: boolean;
  onChoose: (id: string | null) => void;
  onNew: () => void;
}

export function AudienceChips({ audiences, chosen, total, canManage, onChoose, onNew }: AudienceChipsProps) {
  return (
    <div role="group" aria-label="Filter by audience" className={styles.chips}>
      <button type="button" className={styles.chip} aria-pressed={chosen === null} onClick={() => onChoose(null)} data-testid="audience-chip-all">
        All contacts<span className={styles.chipCount}>{total.toLocaleString('en-US')}</span>
      </button>
      {audiences.map((a) => (
        <button key={a.id} type="button" className={styles.chip} aria-pressed={chosen === a.id} onClick={() => onChoose(a.id)} data-testid="audience-chip" data-audience={a.name} title={a.name}>
          <span className={styles.tagDot} style={{ background: a.color }} /><span className={styles.chipName}>{a.name}</span><span className={styles.chipCount}>{a.count.toLocaleString('en-US')}</span>
        </button>
      ))}
      {canManage ? <button type="button" className={styles.chip} onClick={onNew} data-testid="new-audience"><Icon name="plus" size={12} />New audience</button> : null}
    </div>
  );
}
