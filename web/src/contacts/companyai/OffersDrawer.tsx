// The workspace's offers: what it sells, each ranked against every company by its triggers.
import { useEffect, useReducer, useState } from 'react';
import { Button, Drawer, Icon } from '../../ui';
import { offersApi } from '../../workspace';
import { ConfirmDialog } from '../ConfirmDialog';
import { asOffer, OfferForm, type OfferRow } from './OfferForm';
import { offersDrawerReducer, offersDrawerStart } from './offersFlow';
import styles from './cards.module.css';

export function OffersDrawer({ open, startAdding, onClose, onChanged, blocked }: {
  open: boolean;
  startAdding?: boolean;
  onClose: () => void;
  onChanged: () => void;
  blocked: string | null;
}) {
  const [s, dispatch] = useReducer(offersDrawerReducer, undefined, () => offersDrawerStart(!!startAdding, !!blocked));
  const offers = s.phase === 'ready' ? s.offers : null;
  const error = s.phase === 'failed' ? s.error : null;
  const { editing, deleting } = s;

  // Loads once per mount (the page remounts the drawer, its `key`, to start it afresh), and again
  // after a save whose answer does not read.
  const [loads, setLoads] = useState(0);
  useEffect(() => {
    const abort = new AbortController();
    offersApi
      .list({ signal: abort.signal })
      .then((a) => dispatch({ type: 'loaded', offers: (a.items ?? []).map(asOffer) }))
      .catch((e: unknown) => {
        if (!abort.signal.aborted) dispatch({ type: 'failed', error: e instanceof Error && e.message ? e.message : 'Could not load your offers' });
      });
    return () => abort.abort();
  }, [loads]);

  const saved = (o: OfferRow | null) => {
    if (o) dispatch({ type: 'saved', offer: o });
    else {
      dispatch({ type: 'edit', id: null });
      setLoads((n) => n + 1);
    }
    onChanged();
  };
  const remove = async (offer: OfferRow) => {
    await offersApi.remove(offer.id);
    dispatch({ type: 'deleted', id: offer.id });
    onChanged();
  };

  return (
    <Drawer open={open} onClose={onClose} title="Offers" width={400}>
      <div data-testid="offers-drawer" className={`${styles.card} ${styles.bare}`}>
        <span className={styles.hint}>What you sell. Every company profile ranks these by how many of their triggers show up in its tech stack and signals.</span>
        {blocked ? <span className={styles.hint}>{blocked}</span> : null}
        {error ? <span className={styles.error} role="alert">{error}</span> : null}
        {offers === null && !error ? <span className={styles.hint}>Loading your offers…</span> : null}
        {offers && offers.length === 0 && editing === null ? <span className={styles.hint}>No offers yet. Add what you sell and Ornevo ranks it against every company’s profile.</span> : null}
        {offers?.map((o) =>
          editing === o.id ? (
            <OfferForm key={o.id} offer={o} onDone={saved} onCancel={() => dispatch({ type: 'edit', id: null })} />
          ) : (
            <div key={o.id} className={styles.item} data-offer-row={o.name}>
              <div className={styles.head}>
                <b className={styles.title}>{o.name}</b>
                <button type="button" className={styles.icon} aria-label={`Edit ${o.name}`} title={blocked ?? undefined} aria-disabled={!!blocked || undefined} onClick={() => dispatch({ type: 'edit', id: o.id })}><Icon name="pencil" size={14} /></button>
                <button type="button" className={styles.icon} aria-label={`Delete ${o.name}`} title={blocked ?? undefined} aria-disabled={!!blocked || undefined} onClick={() => dispatch({ type: 'askDelete', offer: o })}><Icon name="trash" size={14} /></button>
              </div>
              {o.pitch ? <span className={styles.text}>{o.pitch}</span> : null}
              <div className={styles.row}>{o.triggers.length ? o.triggers.map((t) => <span key={t} className={styles.chip}>{t}</span>) : <span className={styles.hint}>No triggers, so it never matches a profile.</span>}</div>
            </div>
          ),
        )}
        {editing === 'new' ? <OfferForm offer={null} onDone={saved} onCancel={() => dispatch({ type: 'edit', id: null })} /> : null}
        {editing !== 'new' ? <div><Button variant="secondary" icon="plus" data-testid="offer-add" disabled={!!blocked} disabledReason={blocked} onClick={() => dispatch({ type: 'edit', id: 'new' })}>Add an offer</Button></div> : null}
      </div>
      {deleting ? (
        <ConfirmDialog title="Delete offer" testId="offer-delete-dialog" confirm="Delete offer" confirmTestId="offer-delete-confirm"
          failed="Could not delete the offer. Try again." onClose={() => dispatch({ type: 'askDelete', offer: null })} run={() => remove(deleting)}>
          Delete {deleting.name}? It is no longer suggested for any company.
        </ConfirmDialog>
      ) : null}
    </Drawer>
  );
}
