// The workspace's offers: what it sells, each ranked against every company by its triggers.
import { useEffect, useReducer } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Button, Drawer, Icon } from '../../ui';
import { offersApi, useWrite, workspaceQueries, writeErrorText } from '../../workspace';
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
  const accountId = useApp((st) => st.accountId);
  const client = useQueryClient();
  const [s, dispatch] = useReducer(offersDrawerReducer, undefined, () => offersDrawerStart(!!startAdding, !!blocked));
  // Read afresh each time the drawer opens (it remounts), and again after each change.
  const offersQuery = workspaceQueries.offers(accountId);
  const listed = useQuery({ ...offersQuery, refetchOnMount: 'always', select: (a) => (a.items ?? []).map(asOffer) });
  const offers = listed.data ?? null;
  const error = !offers && listed.error ? writeErrorText(listed.error, 'Could not load your offers') : null;
  const { editing, deleting } = s;
  const count = offers?.length ?? null;
  useEffect(() => {
    if (count !== null) dispatch({ type: 'listed', count });
  }, [count]);

  const reread = () => void client.invalidateQueries({ queryKey: offersQuery.queryKey });
  const saved = (form: string) => {
    dispatch({ type: 'saved', form });
    reread();
    onChanged();
  };
  const remove = useWrite((offer: OfferRow) => offersApi.remove(offer.id), {
    onDone: (_o, offer) => {
      dispatch({ type: 'deleted', id: offer.id });
      reread();
      onChanged();
    },
    // The drawer is no location of its own: a failure is told without a way back.
    leftBehind: (offer) => ({ what: `the deletion of the offer ${offer.name}`, back: null }),
    failedText: 'Could not delete the offer.',
  });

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
            <OfferForm key={o.id} offer={o} onDone={() => saved(o.id)} onCancel={() => dispatch({ type: 'edit', id: null })} />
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
        {editing === 'new' ? <OfferForm offer={null} onDone={() => saved('new')} onCancel={() => dispatch({ type: 'edit', id: null })} /> : null}
        {editing !== 'new' ? <div><Button variant="secondary" icon="plus" data-testid="offer-add" disabled={!!blocked} disabledReason={blocked} onClick={() => dispatch({ type: 'edit', id: 'new' })}>Add an offer</Button></div> : null}
      </div>
      {deleting ? (
        <ConfirmDialog title="Delete offer" testId="offer-delete-dialog" confirm="Delete offer" confirmTestId="offer-delete-confirm"
          failed="Could not delete the offer. Try again." onClose={() => dispatch({ type: 'askDelete', offer: null })} removing={{ isPending: remove.isPending, error: remove.error, mutate: () => remove.mutate(deleting) }}>
          Delete {deleting.name}? It is no longer suggested for any company.
        </ConfirmDialog>
      ) : null}
    </Drawer>
  );
}
