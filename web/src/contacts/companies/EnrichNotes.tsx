// What the company page says about the last enrichment: its summary (with what it could not find
// and a way to see what it changed), why it failed, or that it found only the basics.
import { Badge, Icon } from '../../ui';
import { isThin, runChangedSomething, type CompanyView } from './companies';
import type { EditorOptions } from './companySlots';
import styles from './CompanyPage.module.css';

export function EnrichNotes({ view, summary, canEdit, openEditor }: {
  view: CompanyView;
  summary: { mode: string; text: string; missing: string | null } | null;
  canEdit: boolean;
  openEditor: (options: EditorOptions) => void;
}) {
  return (
    <>
      {summary ? (
        <div className={styles.summary} data-testid="company-enrich-summary" data-mode={summary.mode}>
          <Icon name="spark" size={14} />
          <span>{summary.text}</span>
          {summary.missing ? <span className={styles.incomplete} data-testid="company-enrich-incomplete" title="Required in Settings › Enrichment agent">· {summary.missing}</span> : null}
          {canEdit && runChangedSomething(view) ? (
            <button type="button" className={styles.linkButton} onClick={() => openEditor({ lastRun: true })} data-testid="company-enrich-see-changes">See what changed</button>
          ) : null}
        </div>
      ) : null}
      {!view.running && view.enrichState === 'failed' && view.enrichError ? (
        <div className={styles.note} data-testid="company-enrich-error"><Badge kind="red">not read</Badge><span>{view.enrichError}</span></div>
      ) : null}
      {isThin(view) ? (
        <div className={styles.note} data-testid="company-thin"><Badge kind="amber">needs review</Badge><span>Only the basics were found on {view.domain}. Fill in the rest by hand before you use this profile in emails.</span></div>
      ) : null}
    </>
  );
}
