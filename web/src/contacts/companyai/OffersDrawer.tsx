// The workspace's offers: what it sells, each ranked against every company by its triggers.
import { useEffect, useState } from 'react';
import { Button, Dialog, Drawer, Icon } from '../../ui';
import { ApiError, offersApi } from '../../workspace';
import { offerErrors } from './cards';
import { TagsInput } from './TagsInput';
import styles from './cards.module.css';

export interface OfferRow { id: string; name: string; pitch: string; triggers: string[] }
type Errors = ReturnType<typeof offerErrors>;

const asOffer = (o: { id: string; [k: string]: unknown }): OfferRow => ({
  id: o.id,
  name: typeof o.name === 'string' ? o.name : '',
  pitch: typeof o.pitch === 'string' ? o.pitch : '',
  triggers: Array.isArray(o.triggers) ? o.triggers.filter((t): t is string => typeof t === 'string') : [],
});

function errorsOf(e: unknown): Errors {
  if (e instanceof ApiError && e.status === 400) {
    const body = e.body as { message?: unknown } | null;
    const list = Array.isArray(body?.message) ? body.message.filter((m): m is string => typeof m === 'string') : typeof body?.message === 'string' ? [body.message] : [];
    const parsed = offerErrors(list);
    if (Object.keys(parsed).length) return parsed;
  }
  return { general: e instanceof Error && e.message ? e.message : 'Could not save the offer. Try again.' };
}

function OfferForm({ offer, onDone, onCancel }: { offer: OfferRow | null; onDone: (o: OfferRow) => void; onCancel: () => void }) {
  const [name, setName] = useState(offer?.name ?? '');
  const [pitch, setPitch] = useState(offer?.pitch ?? '');
  const [triggers, setTriggers] = useState<string[]>(offer?.triggers ?? []);
  const [errors, setErrors] = useState<Errors>({});
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    setErrors({});
    try {
      const body = { name, pitch, triggers };
      const answered = offer ? await offersApi.update(offer.id, body) : await offersApi.create(body);
      onDone(asOffer(answered));
    } catch (e) {
      setErrors(errorsOf(e));
    } finally {
      setSaving(false);
    }
  };
  const id = offer?.id ?? 'new';
  return (
    <form className={styles.form} data-testid="offer-form" aria-label={offer ? `Edit ${offer.name || 'offer'}` : 'Add an offer'} onSubmit={(e) => { e.preventDefault(); void save(); }}>
      <label className={styles.label} htmlFor={`offer-name-${id}`}>Name</label>
      <input id={`offer-name-${id}`} data-testid="offer-name" className={styles.input} maxLength={80} placeholder="Order email automation" value={name} onChange={(e) => setName(e.target.value)} autoFocus />
      {errors.name ? <span className={styles.error}>{errors.name}</span> : null}
      <label className={styles.label} htmlFor={`offer-pitch-${id}`}>Pitch</label>
      <textarea id={`offer-pitch-${id}`} data-testid="offer-pitch" className={styles.input} rows={3} maxLength={600} placeholder="We set up branded order emails that go out from your own domain." value={pitch} onChange={(e) => setPitch(e.target.value)} />
      <span className={errors.pitch ? styles.error : styles.hint}>{errors.pitch ?? 'One sentence. Emails use it as {{offer.pitch}}.'}</span>
      <label className={styles.label} htmlFor={`offer-triggers-${id}`}>Triggers</label>
      <TagsInput id={`offer-triggers-${id}`} label="Triggers" tags={triggers} onChange={setTriggers} max={20} maxLength={40} placeholder="Shopify Plus, B2C…" />
      <span className={errors.triggers ? styles.error : styles.hint}>{errors.triggers ?? 'Technologies or signals that make a company a fit, like Shopify Plus or B2C. Case does not matter.'}</span>
      {errors.general ? <span className={styles.error} role="alert" data-testid="offer-error">{errors.general}</span> : null}
      <div className={styles.row}>
        <Button variant="secondary" onClick={onCancel} disabled={saving}>Cancel</Button>
        <Button type="submit" data-testid="offer-save" disabled={saving}>{saving ? 'Saving…' : 'Save offer'}</Button>
      </div>
    </form>
  );
}

export function OffersDrawer({ open, startAdding, onClose, onChanged, blocked }: {
  open: boolean;
  startAdding?: boolean;
  onClose: () => void;
  onChanged: () => void;
  blocked: string | null;
}) {
  const [offers, setOffers] = useState<OfferRow[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null); // an offer id, or "new"
  const [deleting, setDeleting] = useState<OfferRow | null>(null);
  const [deleteBusy, setDeleteBusy] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setOffers(null);
    setError(null);
    setEditing(startAdding && !blocked ? 'new' : null);
    const abort = new AbortController();
    offersApi
      .list({ signal: abort.signal })
      .then((a) => {
        const list = (a.items ?? []).map(asOffer);
        setOffers(list);
        if (!list.length && !blocked) setEditing('new');
      })
      .catch((e: unknown) => {
        if (!abort.signal.aborted) setError(e instanceof Error && e.message ? e.message : 'Could not load your offers');
      });
    return () => abort.abort();
  }, [open, startAdding, blocked]);

  const saved = (o: OfferRow) => {
    setOffers((list) => (list?.some((x) => x.id === o.id) ? list.map((x) => (x.id === o.id ? o : x)) : [...(list ?? []), o]));
    setEditing(null);
    onChanged();
  };
  const remove = async () => {
    if (!deleting) return;
    setDeleteBusy(true);
    setDeleteError(null);
    try {
      await offersApi.remove(deleting.id);
      setOffers((list) => list?.filter((x) => x.id !== deleting.id) ?? null);
      if (editing === deleting.id) setEditing(null);
      setDeleting(null);
      onChanged();
    } catch (e) {
      setDeleteError(e instanceof Error && e.message ? e.message : 'Could not delete the offer. Try again.');
    } finally {
      setDeleteBusy(false);
    }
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
            <OfferForm key={o.id} offer={o} onDone={saved} onCancel={() => setEditing(null)} />
          ) : (
            <div key={o.id} className={styles.item} data-offer-row={o.name}>
              <div className={styles.head}>
                <b className={styles.title}>{o.name}</b>
                <button type="button" className={styles.icon} aria-label={`Edit ${o.name}`} title={blocked ?? undefined} aria-disabled={!!blocked || undefined} onClick={() => { if (!blocked) setEditing(o.id); }}><Icon name="pencil" size={14} /></button>
                <button type="button" className={styles.icon} aria-label={`Delete ${o.name}`} title={blocked ?? undefined} aria-disabled={!!blocked || undefined} onClick={() => { if (!blocked) { setDeleting(o); setDeleteError(null); } }}><Icon name="trash" size={14} /></button>
              </div>
              {o.pitch ? <span className={styles.text}>{o.pitch}</span> : null}
              <div className={styles.row}>{o.triggers.length ? o.triggers.map((t) => <span key={t} className={styles.chip}>{t}</span>) : <span className={styles.hint}>No triggers, so it never matches a profile.</span>}</div>
            </div>
          ),
        )}
        {editing === 'new' ? <OfferForm offer={null} onDone={saved} onCancel={() => setEditing(null)} /> : null}
        {editing !== 'new' ? <div><Button variant="secondary" icon="plus" data-testid="offer-add" disabled={!!blocked} disabledReason={blocked} onClick={() => setEditing('new')}>Add an offer</Button></div> : null}
      </div>
      <Dialog open={deleting !== null} onClose={() => setDeleting(null)} title="Delete offer" width={420} testId="offer-delete-dialog">
        <p className={styles.text}>Delete {deleting?.name}? It is no longer suggested for any company.</p>
        {deleteError ? <span className={styles.error} role="alert">{deleteError}</span> : null}
        <div className={`${styles.row} ${styles.end}`}>
          <Button variant="secondary" onClick={() => setDeleting(null)} disabled={deleteBusy}>Cancel</Button>
          <Button data-testid="offer-delete-confirm" disabled={deleteBusy} onClick={() => void remove()}>{deleteBusy ? 'Deleting…' : 'Delete offer'}</Button>
        </div>
      </Dialog>
    </Drawer>
  );
}
