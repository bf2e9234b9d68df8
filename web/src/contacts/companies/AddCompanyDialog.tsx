// The side drawer in which a company is added from its website, with an optional name, further
// pages about it and its country. Whether the service reads the site itself or this computer's
// AI bridge does is decided by `enrichmentPlacement` before the company is created. The fields
// take no edits while the add is on its way, as its answer closes the drawer.
import { useEffect, useReducer, useRef, type FormEvent } from 'react';
import { Button, Drawer, IconButton, SavingFields, SelectField, TextField, useDiscardGuard, useSavingLock } from '../../ui';
import { companiesApi, useWrite, writeErrorText, type NewCompany } from '../../workspace';
import { addCompanyReducer, addCompanyStart, sampleDomain } from './addCompanyForm';
import { cleanSources, countriesByName, maxSources } from './companies';
import { enrichmentPlacement } from './enrichmentPlacement';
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
  const [locked, lockWhile] = useSavingLock();
  // While the add is on its way the fields hold what it sends: closing then throws nothing away.
  const { requestClose, question } = useDiscardGuard(typed && !locked, onClose, 'this company');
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
  // Where the site is read is asked first; the service reads it itself unless this computer's AI does.
  const add = useWrite(async (sent: Omit<NewCompany, 'enrich'>) => {
    const bridge = (await enrichmentPlacement()) === 'bridge';
    const company = { ...sent, enrich: !bridge };
    return { bridge, answer: await companiesApi.create(company, { idempotencyKey: writeKey(company) }) };
  }, {
    onDone: ({ answer, written }) => {
      if (answer) onAdded(answer.answer.company.id, answer.answer.existing, { bridgeEnrich: answer.bridge && !answer.answer.existing });
      // The service added it even when its answer does not read: its page reads it again.
      else if (written?.id) onAdded(written.id, false, { bridgeEnrich: false });
      else dispatch({ type: 'failed', message: 'The company was added, but the answer could not be read. Find it in the list.' });
    },
    onFailed: (err) => dispatch({ type: 'failed', message: writeErrorText(err, '') }),
    leftBehind: (sent) => ({ what: `the new company ${sent.website.trim()}`, back: null }),
    failedText: 'Could not add the company.',
  });
  const busy = locked || add.isPending;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    dispatch({ type: 'submit' });
    if (!website.trim()) return;
    const sent = cleanSources(sources);
    lockWhile(add.mutateAsync({ website, name: name.trim() || null, sources: sent.length > 0 ? sent : null, country: country || null })).catch(() => {});
  };

  return (
    <Drawer open onClose={requestClose} title="Add company" width={380}>
      {question}
      <form ref={form} className={styles.form} onSubmit={submit} data-testid="add-company-form">
        <SavingFields saving={busy} note="Adding the company…" className={styles.form}>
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
        </SavingFields>
        <div className={styles.buttons}>
          <Button variant="secondary" type="button" onClick={requestClose}>Cancel</Button>
          <Button type="submit" icon="spark" disabled={busy} data-testid="add-company-submit">{busy ? 'Adding…' : 'Add and enrich'}</Button>
        </div>
      </form>
    </Drawer>
  );
}
