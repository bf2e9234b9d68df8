// Audiences to tick, each with its colour dot and (by default) its size.
import type { Audience } from '../../workspace';
import styles from './AudienceChecklist.module.css';

export interface AudienceChecklistProps {
  audiences: Audience[];
  ticked: ReadonlySet<string>;
  onChange: (next: Set<string>) => void;
  idPrefix: string;
  showCounts?: boolean;
}

export function AudienceChecklist({ audiences, ticked, onChange, idPrefix, showCounts = true }: AudienceChecklistProps) {
  const toggle = (id: string) => {
    const next = new Set(ticked);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    onChange(next);
  };
  return (
    <div role="group" aria-label="Audiences" className={styles.list}>
      {audiences.map((a) => (
        <label key={a.id} className={styles.row} htmlFor={`${idPrefix}-${a.id}`}>
          <input type="checkbox" id={`${idPrefix}-${a.id}`} checked={ticked.has(a.id)} onChange={() => toggle(a.id)} />
          <span className={styles.dot} style={{ background: a.color }} />
          <span className={styles.name}>{a.name}</span>
          {showCounts ? <span className={styles.count}>{a.count.toLocaleString('en-US')}</span> : null}
        </label>
      ))}
    </div>
  );
}
