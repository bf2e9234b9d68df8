// What became of the last send and the last save as template, and the form that names a template.
import { Button } from '../../ui';
import { contactsRouter } from '../contactsRouter';
import type { CompanyComposeState } from './useCompanyCompose';
import styles from './CompanyCompose.module.css';

export function ComposeOutcome({ c }: { c: CompanyComposeState }) {
  const { flow, savedTemplate, templateName } = c;
  const go = (path: string) => contactsRouter.navigate(path);
  return (
    <>
      {flow.send === 'sent' ? <span className={styles.sent} data-testid="compose-sent"><b>queued</b> Shows in <button type="button" className={styles.link} onClick={() => go('/logs')}>Emails</button> in a few seconds</span> : null}
      {/* The alert region is drawn empty first, so a screen reader announces the error written into it. */}
      <div className={styles.alertRegion} role="alert">{flow.error ? <span className={styles.error} data-testid="compose-error">{flow.error}</span> : null}</div>
      {savedTemplate ? (
        <span className={styles.hint} data-testid="compose-saved-template">
          {savedTemplate.published ? 'Saved to Templates and published — use it for many people from Write to many.' : 'Saved to Templates as a draft (publishing failed).'}{' '}
          <button type="button" className={styles.link} onClick={() => go(savedTemplate.id ? `/templates/${savedTemplate.id}` : '/templates')}>Open in the designer</button>
        </span>
      ) : null}
      {templateName !== null ? (
        <form className={styles.row} data-testid="compose-save-template-form" onSubmit={(e) => { e.preventDefault(); c.saveTemplate(); }}>
          <input className={`${styles.input} ${styles.growInput}`} aria-label="Template name" maxLength={120} value={templateName} onChange={(e) => c.nameTemplate(e.target.value)} autoFocus />
          <Button variant="secondary" onClick={() => c.nameTemplate(null)}>Cancel</Button>
          <Button type="submit" data-testid="compose-save-template-confirm" disabled={c.saving || !templateName.trim()}>{c.saving ? 'Saving…' : 'Save'}</Button>
        </form>
      ) : null}
    </>
  );
}
