// What an address without recurring sends shows: three date leaves and a start.
import { translate } from '../catalog/catalog';
import { Button } from '../ui';
import { openNewBuilder } from './store';
import styles from './FirstUse.module.css';

const leaves = [
  { cadence: 'month_end', day: 30, turn: styles.left },
  { cadence: 'weekly', day: 31, turn: styles.middle },
  { cadence: 'daily', day: 7, turn: styles.right },
];

export function FirstUse() {
  return (
    <div className={styles.block} data-testid="recurring-empty">
      <div className={styles.cards} aria-hidden="true">
        {leaves.map((l) => (
          <span key={l.cadence} className={`${styles.leaf} ${l.turn}`} data-cadence={l.cadence}>
            <span className={styles.band} />
            <span className={styles.day}>{l.day}</span>
          </span>
        ))}
      </div>
      <div className={styles.title}>{translate('recurring.empty.title')}</div>
      <div className={styles.body}>{translate('recurring.empty.body')}</div>
      <Button icon="plus" onClick={openNewBuilder}>{translate('recurring.empty.cta')}</Button>
    </div>
  );
}
