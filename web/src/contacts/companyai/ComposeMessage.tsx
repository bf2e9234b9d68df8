// The personalized email's subject and body, with the merge fields that can be put in the body.
import { insertionFor, knownMergeFields } from '../../workspace/mergeFields';
import type { CompanyComposeState } from './useCompanyCompose';
import styles from './CompanyCompose.module.css';

export function ComposeMessage({ c }: { c: CompanyComposeState }) {
  return (
    <>
      <label className={styles.label} htmlFor="cmp-subject">Subject</label>
      <input id="cmp-subject" data-testid="cmp-subject" className={styles.input} value={c.subjectText} onChange={(e) => c.typeSubject(e.target.value)} />
      <label className={styles.label} htmlFor="cmp-body">Body</label>
      <textarea id="cmp-body" ref={c.bodyRef} data-testid="cmp-body" className={styles.input} rows={11} value={c.bodyText} onChange={(e) => c.typeBody(e.target.value)} />
      <span className={styles.hint} data-testid="compose-fallback-hint">A field goes in with a fallback, like {'{{company.city|your city}}'}, for when a profile has no value — type over it to change it. A template saved from here then fits every company.</span>
      <div className={styles.row} data-testid="compose-insert">
        <span className={styles.label}>Insert a field</span>
        {knownMergeFields.map((f) => <button key={f} type="button" className={styles.small} title={`Inserts ${insertionFor(f).text}`} onClick={() => c.insert(f)}>{`{{${f}}}`}</button>)}
      </div>
    </>
  );
}
