// What an import did: the counts, the websites being read, and the refused rows with why, as a
// list and as a CSV file.
import { saveCsv } from '../../shared/download';
import { Button } from '../../ui';
import type { CompanyImportResult } from '../../workspace';
import { refusedCsv, resultLine } from './companiesImport';
import styles from './CompaniesImportDialog.module.css';

function Body({ result }: { result: CompanyImportResult }) {
  const q = result.enrich?.queued ?? 0;
  return (
    <>
      <p data-testid="companies-import-result">{resultLine(result)}</p>
      {result.imported > 0 ? <p className={styles.hint}>They are in the list now, and contacts on their email domains are linked to them.</p> : null}
      {q > 0 ? (
        <p className={styles.hint}>
          Reading {q} {q === 1 ? 'website' : 'websites'} now — each profile fills in as its site is read.
          {(result.enrich?.notQueued ?? 0) > 0 ? ` Only the first ${result.enrich?.max} new companies are enriched by one import; open the other ${result.enrich?.notQueued} and press Enrich from website.` : ''}
        </p>
      ) : null}
      {result.refused > 0 ? (
        <details>
          <summary>Show the {result.refused} {result.refused === 1 ? 'refused row' : 'refused rows'} and why</summary>
          <ul className={styles.refused} data-testid="companies-import-refused">
            {result.refusedRows.map((r, i) => <li key={i}><b>L{r.line}</b> <code>{r.website || 'No website'}</code> <span>{r.reason}</span></li>)}
          </ul>
          <Button variant="secondary" icon="download" onClick={() => saveCsv('refused-companies.csv', refusedCsv(result.refusedRows))} data-testid="companies-import-refused-download">
            Download the refused rows (.csv)
          </Button>
        </details>
      ) : null}
    </>
  );
}

/** `result` is null when the service imported the file but its answer does not read. */
export function ImportResult({ result, onDone }: { result: CompanyImportResult | null; onDone: () => void }) {
  return (
    <div className={styles.body}>
      {result ? <Body result={result} /> : (
        <p data-testid="companies-import-result">The file was imported, but the answer could not be read. Find the companies in the list.</p>
      )}
      <div className={styles.buttons}><Button onClick={onDone} data-testid="companies-import-done">Done</Button></div>
    </div>
  );
}
