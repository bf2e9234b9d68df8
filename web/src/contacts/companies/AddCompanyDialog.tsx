// The side drawer in which a company is added from its website, with an optional name, further
// pages about it and its country. Whether the service reads the site itself or this computer's
// AI bridge does is decided by `enrichmentPlacement` before the company is created.
import { useEffect, useReducer, useRef, type FormEvent } from 'react';
import { Button, Drawer, IconButton, SelectField, TextField } from '../../ui';
import { acceptedWrite, companiesApi } from '../../workspace';
import { addCompanyReducer, addCompanyStart, sampleDomain } from './addCompanyForm';
import { cleanSources, countriesByName, maxSources } from './companies';
import { enrichmentPlacement } from './enrichmentPlacement';
import { useDiscardGuard } from '../useDiscardGuard';
import { useModalDrawer } from '../useModalDrawer';
import { useWriteKey } from '../useWriteKey';
import styles from './AddCompanyDialog.module.css';

export interface AddCompanyDialogProps {
  onClose: () => void;
  /** The new (or existing) company's id. */
  onAdded: (companyId: string, existing: boolean, options: { bridgeEnrich: boolean }) => void;
}

export function AddCompanyDialog({ onClose, onAdded }: AddCompanyDialogProps) {
  const [state, dispatch] = useReducer(addCompanyReducer, addCompanyStart);
  const writeKey = useWriteKey();
  const { website, name, sources, country, websiteError, sourcesError } = state;
  const typed = website.trim() !== '' || name.trim() !== '' || sources.some((s) => s.trim() !== '') || country !== '';
  const { requestClose, question } = useDiscardGuard(typed, onClose, 'this company');
  const form = useRef<HTMLFormElement>(null);
  // Modal like the other drawers: Escape closes it (asking first when something was typed) and the
  // focus goes back to the button that opened it.
  useModalDrawer(form, true, requestClose, 'Add company');
  // A source row just added takes the focus, so what is typed next goes into it.
  const sourceCount = useRef(sources.length);
  useEffect(() => {
    if (sources.length > sourceCount.current) form.current?.querySelector<HTMLInputElement>(`[data-testid="add-source-${sources.length - 1}"]`)?.focus();
    sourceCount.current = sources.length;
  }, [sources.length]);
  const busy = state.phase === 'submitting';
  const busyRef = useRef(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busyRef.current) return;
    dispatch({ type: 'submit' });
    if (!website.trim()) return;
    busyRef.current = true;
    try {
      const bridge = (await enrichmentPlacement()) === 'bridge';
      const sent = cleanSources(sources);
      const company = { website, name: name.trim() || null, enrich: !bridge, sources: sent.length > 0 ? sent : null, country: country || null };
      const answer = await companiesApi.create(company, { idempotencyKey: writeKey(company) });
      dispatch({ type: 'settled' });
      onAdded(answer.company.id, answer.existing, { bridgeEnrich: bridge && !answer.existing });
    } catch (err) {
      // The service added it even when its answer does not read: its page reads it again.
      const written = acceptedWrite(err);
      if (written?.id) {
        dispatch({ type: 'settled' });
        onAdded(written.id, false, { bridgeEnrich: false });
      } else if (written) {
        dispatch({ type: 'failed', message: 'The company was added, but the answer could not be read. Find it in the list.' });
      } else {
        dispatch({ type: 'failed', message: err instanceof Error ? err.message : '' });
      }
    } finally {
      busyRef.current = false;
    }
  };

  return (
    <Drawer open onClose={requestClose} title="Add company" width={380}>
      {question}
      <form ref={form} className={styles.form} onSubmit={(e) => void submit(e)} data-testid="add-company-form">
        <p className={styles.intro}>Paste the company’s website. Ornevo reads its public pages, fills in the profile and links everyone with a matching email address. You review it before it’s used in emails.</p>
        <TextField id="add-company-website" label="Website" mono autoFocus autoComplete="off" spellCheck={false} placeholder={sampleDomain} value={website} error={websiteError}
          onChange={(e) => dispatch({ type: 'website', value: e.target.value })} data-testid="add-company-website" />
        <TextField id="add-company-name" label="Company name" placeholder="Northwind Traders" hint="Optional. Taken from the website if left empty." value={name}
          onChange={(e) => dispatch({ type: 'name', value: e.target.value })} data-testid="add-company-name" />
        <div className={styles.sources} role="group" aria-label="More sources">
          <span className={styles.label}>More sources</span>
          {sources.map((s, i) => (
            <div key={i} className={styles.sourceRow}>
              <input className={`ornevo-input ${styles.input}`} aria-label={`Source ${i + 1}`} value={s} placeholder="https://en.wikipedia.org/wiki/Northwind_Traders, or any page about them"
                onChange={(e) => dispatch({ type: 'editSource', index: i, value: e.target.value })} data-testid={`add-source-${i}`} />
              <IconButton icon="close" title={`Remove source ${i + 1}`} onClick={() => dispatch({ type: 'removeSource', index: i })} />
            </div>
          ))}
          {sources.length < maxSources ? (
            <button type="button" className={styles.linkButton} onClick={() => dispatch({ type: 'addSource' })} data-testid="add-source">+ Add a source</button>
          ) : null}
          {sourcesError ? <p className={styles.error} role="alert" data-testid="add-company-sources-error">{sourcesError}</p> : (
            <p className={styles.hint}>Optional. A Wikipedia article, a news or LinkedIn page. Wikidata, Google Places and the company’s team and imprint pages are searched as well.</p>
          )}
        </div>
        <SelectField id="add-company-country" label="Country" value={country} onChange={(e) => dispatch({ type: 'country', value: e.target.value })}
          hint="Its official business register is searched — Kosovo’s ARBK, the UK’s Companies House, GLEIF worldwide." data-testid="add-company-country">
          <option value="">Detect it from the sources</option>
          {countriesByName.map(([code, n]) => <option key={code} value={code}>{n}</option>)}
        </SelectField>
        <div className={styles.buttons}>
          <Button variant="secondary" type="button" onClick={onClose}>Cancel</Button>
          <Button type="submit" icon="spark" disabled={busy} data-testid="add-company-submit">{busy ? 'Adding…' : 'Add and enrich'}</Button>
        </div>
      </form>
    </Drawer>
  );
}
