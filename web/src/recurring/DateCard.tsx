// A small calendar leaf for one send: month band over the day number.
import { translate } from '../catalog/catalog';
import { dateParts } from './display';
import styles from './DateCard.module.css';

export interface DateCardProps {
  at: string | null;
  zone: string;
  tone: string;
  width?: number;
  caption?: boolean;
}

export function DateCard({ at, zone, tone, width = 52, caption = false }: DateCardProps) {
  const parts = at ? dateParts(at, zone) : null;
  const label = parts ? parts.full : translate(tone === 'paused' ? 'recurring.status.paused' : 'recurring.noNext');
  return (
    <span className={styles.wrap} data-tone={tone} data-testid="date-card">
      <span className={styles.leaf} role="img" aria-label={label} title={label} style={{ width }}>
        <span className={styles.band}>{parts ? parts.month.toUpperCase() : '—'}</span>
        <span className={styles.day} style={{ fontSize: Math.round(width * 0.4) }}>{parts ? parts.day : '·'}</span>
      </span>
      {caption && parts ? <span className={styles.caption}>{`${parts.weekday} · ${parts.time}`}</span> : null}
    </span>
  );
}
