// Who the personalized email is from and to, and the offer it pitches.
import type { Company } from '../../workspace';
import { contactsRouter } from '../contactsRouter';
import { offerHint } from './compose';
import type { CompanyComposeState } from './useCompanyCompose';
import styles from './CompanyCompose.module.css';

export function ComposeAddressing({ c, company }: { c: CompanyComposeState; company: Company }) {
  const { addresses, sender, user, people, person, offers, offer } = c;
  return (
    <>
      <label className={styles.label} htmlFor="cmp-from">From</label>
      {addresses && addresses.length ? (
        <>
          <select id="cmp-from" data-testid="cmp-from" className={styles.input} value={sender ?? ''} onChange={(e) => c.chooseFrom(e.target.value)}>
            {addresses.map((a) => <option key={a} value={a}>{a}</option>)}
          </select>
          {user?.name ? <span className={styles.hint}>Sent as {user.name}.</span> : null}
        </>
      ) : (
        <span className={styles.hint}>{addresses === null ? 'Loading your addresses…' : <>None of your addresses can send yet. <button type="button" className={styles.link} onClick={() => contactsRouter.navigate('/inbox')}>Open Inbox</button></>}</span>
      )}

      <span className={styles.label}>Send to</span>
      <div className={styles.row} data-testid="compose-to">
        {people.length ? people.map((p) => (
          <button key={p.id} type="button" className={styles.chip} aria-pressed={p.id === person?.id} data-person={p.email ?? ''} onClick={() => c.choosePerson(p.id)}>{p.name || p.email}</button>
        )) : <span className={styles.hint}>Nobody at {company.name} is linked yet.</span>}
      </div>

      <label className={styles.label} htmlFor="cmp-offer">Offer to pitch</label>
      <select id="cmp-offer" data-testid="cmp-offer" className={styles.input} value={offer?.id ?? ''} disabled={!offers.length} onChange={(e) => c.chooseOffer(e.target.value)}>
        {offers.length ? offers.map((o) => <option key={o.id} value={o.id}>{o.name}</option>) : <option value="">No offers yet</option>}
      </select>
      <span className={styles.hint}>{offerHint(offer, offers.length > 0)}</span>
    </>
  );
}
