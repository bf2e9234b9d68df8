// A month sketch of 35 squares marking where a cadence sends.
import styles from './CadencePicture.module.css';

function marked(frequency: string, i: number): boolean {
  switch (frequency) {
    case 'daily': return i < 31;
    case 'weekly': return i < 31 && i % 7 === 2;
    case 'every_30_days': return i === 0 || i === 30;
    case 'month_end': return i === 30;
    default: return false;
  }
}

export function CadencePicture({ frequency, selected, width = 42 }: { frequency: string; selected: boolean; width?: number }) {
  const size = (width - 12) / 7;
  return (
    <span className={styles.picture} data-selected={selected ? '' : undefined} aria-hidden="true" style={{ width, gridTemplateColumns: `repeat(7, ${size}px)`, gridAutoRows: `${size}px` }}>
      {Array.from({ length: 35 }, (_, i) => {
        return <span key={i} className={styles.square} data-on={marked(frequency, i) ? '' : undefined} data-faint={i >= 31 ? '' : undefined} />;
      })}
    </span>
  );
}
