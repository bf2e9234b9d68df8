// "What to pitch": the three offers ranked best for this company, one of them chosen for the e-mail.
import { Button, Icon } from '../../ui';
import { offerWhy } from './cards';
import type { RankedOffer } from './compose';
import styles from './cards.module.css';

export function PitchCard({ offers, chosen, onSelect, onManage, onAdd, addReason }: {
  offers: RankedOffer[];
  chosen: string | null;
  onSelect: (offerId: string) => void;
  onManage: () => void;
  onAdd: () => void;
  addReason: string | null;
}) {
  const picked = chosen ?? offers[0]?.id ?? null;
  return (
    <section className={styles.card} data-testid="company-pitch">
      <div className={styles.head}><h3 className={styles.title}>What to pitch</h3></div>
      <span className={styles.hint}>Your offers, ranked by how many of their signals show up on this profile.</span>
      {offers.length === 0 ? (
        <div data-testid="company-pitch-empty" className={styles.row}>
          <span className={styles.hint}>No offers yet. Add what you sell and Ornevo ranks it against every company’s profile.</span>
          <Button variant="secondary" icon="plus" onClick={onAdd} disabled={!!addReason} disabledReason={addReason}>Add an offer</Button>
        </div>
      ) : (
        <>
          {offers.slice(0, 3).map((o) => (
            <button key={o.id} type="button" className={styles.toggle} data-offer={o.name} aria-pressed={o.id === picked} onClick={() => onSelect(o.id)}>
              <span className={styles.row}>
                {o.id === picked ? <span data-testid="offer-check"><Icon name="check" size={13} /></span> : null}
                <b>{o.name}</b>
              </span>
              <span className={styles.hint} data-testid="offer-why">{offerWhy(o.hits)}</span>
            </button>
          ))}
          <div><Button variant="secondary" data-testid="company-pitch-manage" onClick={onManage}>Manage offers</Button></div>
        </>
      )}
    </section>
  );
}
