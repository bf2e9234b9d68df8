// Adds or edits one offer: its name, pitch and triggers, saved as one write, with the service's
// refusal shown beside the field it is about. The fields take no edits while the save is on its
// way, as its answer closes the form.
import { useState } from 'react';
import { Button, SavingFields, useSavingLock } from '../../ui';
import { ApiError, offersApi, useWrite, type Offer } from '../../workspace';
import { offerErrors } from './cards';
import { TagsInput } from './TagsInput';
import styles from './cards.module.css';

export interface OfferRow { id: string; name: string; pitch: string; triggers: string[] }
type Errors = ReturnType<typeof offerErrors>;

export const asOffer = (o: Offer): OfferRow => ({ id: o.id, name: o.name, pitch: o.pitch ?? '', triggers: o.triggers });

function errorsOf(e: unknown): Errors {
  if (e instanceof ApiError && e.status === 400) {
    const body = e.body as { message?: unknown } | null;
    const list = Array.isArray(body?.message) ? body.message.filter((m): m is string => typeof m === 'string') : typeof body?.message === 'string' ? [body.message] : [];
    const parsed = offerErrors(list);
    if (Object.keys(parsed).length) return parsed;
  }
  return { general: e instanceof Error && e.message ? e.message : 'Could not save the offer. Try again.' };
}

/**
 * `onDone` gets the saved offer; null when the service saved it but its answer names no offer to
 * show (the list is then read again).
 */
export function OfferForm({ offer, onDone, onCancel }: { offer: OfferRow | null; onDone: (o: OfferRow | null) => void; onCancel: () => void }) {
  const [name, setName] = useState(offer?.name ?? '');
  const [pitch, setPitch] = useState(offer?.pitch ?? '');
  const [triggers, setTriggers] = useState<string[]>(offer?.triggers ?? []);
  const write = useWrite((body: Omit<OfferRow, 'id'>) => (offer ? offersApi.update(offer.id, body) : offersApi.create(body)), {
    onDone: ({ answer, written }, body) => {
      const id = written?.id ?? offer?.id ?? null;
      onDone(answer ? asOffer(answer) : id ? { id, ...body } : null);
    },
    // The offers drawer is no location of its own: a failure is told without a way back.
    leftBehind: (body) => ({ what: offer ? `the offer ${offer.name || body.name}` : `the new offer ${body.name}`, back: null }),
    failedText: 'Could not save the offer.',
  });
  const errors: Errors = write.error ? errorsOf(write.error) : {};
  const [locked, lockWhile] = useSavingLock();
  const saving = locked || write.isPending;
  const save = () => void lockWhile(write.mutateAsync({ name, pitch, triggers })).catch(() => {});
  const id = offer?.id ?? 'new';
  return (
    <form className={styles.form} data-testid="offer-form" aria-label={offer ? `Edit ${offer.name || 'offer'}` : 'Add an offer'} onSubmit={(e) => { e.preventDefault(); if (!saving) save(); }}>
      <SavingFields saving={saving} note="Saving the offer…" className={styles.fields}>
        <label className={styles.label} htmlFor={`offer-name-${id}`}>Name</label>
        <input id={`offer-name-${id}`} data-testid="offer-name" className={styles.input} maxLength={80} placeholder="Order email automation" value={name} onChange={(e) => setName(e.target.value)} autoFocus />
        {errors.name ? <span className={styles.error}>{errors.name}</span> : null}
        <label className={styles.label} htmlFor={`offer-pitch-${id}`}>Pitch</label>
        <textarea id={`offer-pitch-${id}`} data-testid="offer-pitch" className={styles.input} rows={3} maxLength={600} placeholder="We set up branded order emails that go out from your own domain." value={pitch} onChange={(e) => setPitch(e.target.value)} />
        <span className={errors.pitch ? styles.error : styles.hint}>{errors.pitch ?? 'One sentence. Emails use it as {{offer.pitch}}.'}</span>
        <label className={styles.label} htmlFor={`offer-triggers-${id}`}>Triggers</label>
        <TagsInput id={`offer-triggers-${id}`} label="Triggers" tags={triggers} onChange={setTriggers} max={20} maxLength={40} placeholder="Shopify Plus, B2C…" />
        <span className={errors.triggers ? styles.error : styles.hint}>{errors.triggers ?? 'Technologies or signals that make a company a fit, like Shopify Plus or B2C. Case does not matter.'}</span>
      </SavingFields>
      {errors.general ? <span className={styles.error} role="alert" data-testid="offer-error">{errors.general}</span> : null}
      <div className={styles.row}>
        <Button variant="secondary" onClick={onCancel} disabled={saving}>Cancel</Button>
        <Button type="submit" data-testid="offer-save" disabled={saving}>{saving ? 'Saving…' : 'Save offer'}</Button>
      </div>
    </form>
  );
}
