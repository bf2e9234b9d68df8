// The dialog that adds or completes many companies from one CSV file. The service reads the file
// and proposes a mapping; every change of the mapping is previewed again after a pause, the older
// request aborted; the result lists the refused rows and offers them as a CSV. Each opening mounts
// it anew, so nothing of an earlier import is left.
import { useEffect, useReducer, useRef, useState, type DragEvent } from 'react';
import { saveCsv } from '../../shared/download';
import { useDebounced } from '../../shared/useDebounced';
import { Button, Dialog } from '../../ui';
import { companiesApi, type CompanyImportResult } from '../../workspace';
import {
  changeTarget, customNameLength, exampleCsv, hasDomain, importTargets, maxEnrichPerImport, maxImportBytes, maxImportRows, refusedCsv, repreviewMs, resultLine,
  rowsText, selectValue, unnamedCustom,
} from './companiesImport';
import { importReducer, importStart, mappingToPreview } from './importFlow';
import styles from './CompaniesImportDialog.module.css';

type Result = CompanyImportResult;

const isAbort = (err: unknown) => err instanceof DOMException && err.name === 'AbortError';
const messageOf = (err: unknown, fallback: string) => (err instanceof Error && err.message ? err.message : fallback);

const recognised = ['website', 'name', 'category', 'city', 'country', 'description', 'founded', 'team size', 'linkedin', 'instagram', 'tech', 'signals'];

export function CompaniesImportDialog({ open, onClose, onImported }: { open: boolean; onClose: () => void; onImported: (result: Result) => void }) {
  const [state, dispatch] = useReducer(importReducer, importStart);
  const [dragging, setDragging] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const { step, duplicate, enrich, error } = state;
  const file = step.phase === 'reading' || step.phase === 'mapping' || step.phase === 'importing' ? step.file : null;
  const preview = step.phase === 'mapping' || step.phase === 'importing' ? step.preview : null;
  const mapping = step.phase === 'mapping' || step.phase === 'importing' ? step.mapping : [];
  const reading = step.phase === 'reading';
  const importing = step.phase === 'importing';
  const result = step.phase === 'done' ? step.result : null;
  const setMapping = (next: string[]) => dispatch({ type: 'map', mapping: next });

  const choose = async (f: File) => {
    if (f.size > maxImportBytes) {
      dispatch({ type: 'refused', error: 'A CSV file can be at most 5 MB. Split it and import the parts.' });
      return;
    }
    dispatch({ type: 'chose', file: f });
    try {
      dispatch({ type: 'read', file: f, preview: await companiesApi.importPreview(f, undefined, f.name) });
    } catch (err) {
      dispatch({ type: 'readFailed', file: f, error: messageOf(err, 'Could not read that file. Check it and try again.') });
    }
  };

  // A mapping that differs from the last one previewed is previewed again after a pause; a newer change aborts the older request.
  const again = useDebounced(mappingToPreview(step, unnamedCustom(mapping)), repreviewMs);
  useEffect(() => {
    if (!again || !file) return;
    const wanted = JSON.parse(again) as string[];
    const abort = new AbortController();
    companiesApi.importPreview(file, wanted, file.name, { signal: abort.signal }).then((p) => {
      if (!abort.signal.aborted) dispatch({ type: 'previewed', mapping: again, preview: p });
    }, (err: unknown) => {
      if (abort.signal.aborted || isAbort(err)) return;
      dispatch({ type: 'previewFailed', error: messageOf(err, 'Could not read that mapping. Try again.') });
    });
    return () => abort.abort();
  }, [again, file]);

  const runImport = async () => {
    if (!file || step.phase !== 'mapping') return;
    dispatch({ type: 'importing' });
    try {
      dispatch({ type: 'imported', result: await companiesApi.importFile(file, { mapping, onDuplicate: duplicate, enrich }, file.name) });
    } catch (err) {
      dispatch({ type: 'importFailed', error: messageOf(err, 'Import failed. Check the file and try again.') });
    }
  };

  const close = () => {
    if (result) onImported(result);
    onClose();
  };

  const drop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    const f = e.dataTransfer.files?.[0];
    if (f) void choose(f);
  };

  const header = (i: number) => preview?.columns[i]?.header ?? `Column ${i + 1}`;
  const domainMapped = hasDomain(mapping);
  const unnamed = unnamedCustom(mapping);
  const canImport = !!preview && domainMapped && !unnamed && !importing && preview.counts.new + preview.counts.existing > 0;

  if (result) {
    const q = result.enrich?.queued ?? 0;
    return (
      <Dialog open={open} onClose={close} title="Import complete" width={600} testId="companies-import-dialog">
        <div className={styles.body}>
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
          <div className={styles.buttons}><Button onClick={close} data-testid="companies-import-done">Done</Button></div>
        </div>
      </Dialog>
    );
  }

  return (
    <Dialog open={open} onClose={close} title="Import companies" width={760} testId="companies-import-dialog">
      <div className={styles.body}>
        <input ref={input} type="file" hidden accept=".csv,.txt,text/csv" data-testid="companies-import-file"
          onChange={(e) => { const f = e.target.files?.[0]; e.target.value = ''; if (f) void choose(f); }} />
        {!preview ? (
          <>
            <p>Upload a <b>.csv</b> with one company per row. The website column is required; the others are recognised by their headers and you can change any of them on the next step.</p>
            <button type="button" className={styles.drop} data-dragging={dragging ? '' : undefined} aria-label="Choose a CSV file" onClick={() => input.current?.click()}
              onDragOver={(e) => { e.preventDefault(); setDragging(true); }} onDragLeave={() => setDragging(false)} onDrop={drop} data-testid="companies-import-drop">
              <span>{reading && file ? `Reading ${file.name}…` : 'Choose a CSV file or drop it here'}</span>
              <span className={styles.hint}>Up to 5 MB and {maxImportRows.toLocaleString('en-US')} rows</span>
            </button>
            <div>
              <b className={styles.small}>Recognised columns</b>
              <ul className={styles.recognised}>{recognised.map((r) => <li key={r}><code>{r}</code>{r === 'website' ? <span className={styles.required}> required</span> : null}</li>)}</ul>
            </div>
            <p className={styles.hint}>
              Exports from HubSpot and Apollo are recognised too (<code>Company Domain Name</code>, <code>Website</code>, <code># Employees</code>…). Technologies and signals may be separated by semicolons or commas.
              {' '}Addresses at a personal mail provider, like gmail.com, are never a company.
            </p>
            <button type="button" className={styles.linkButton} onClick={() => saveCsv('ornevo-companies-example.csv', exampleCsv)} data-testid="companies-import-example">Download an example CSV</button>
          </>
        ) : (
          <>
            <div className={styles.source}>
              <b>{file?.name}</b>
              <span className={styles.badge}>{rowsText(preview.totalRows)}</span>
              <span className={styles.hint}>{preview.hasHeader ? 'header row detected' : 'no header row'}</span>
              <button type="button" className={styles.linkButton} onClick={() => input.current?.click()}>Choose a different file</button>
            </div>
            <h3 className={styles.small}>Columns</h3>
            <table className={styles.table} data-testid="companies-import-mapping">
              <thead><tr><th>Column</th><th>First values</th><th>Import as</th></tr></thead>
              <tbody>
                {preview.columns.map((c, i) => {
                  const target = mapping[i] ?? 'ignore';
                  return (
                    <tr key={c.index} data-ignored={target === 'ignore' ? '' : undefined}>
                      <td>{header(i)}</td>
                      <td className={styles.samples}>{c.samples.length > 0 ? c.samples.join(' · ') : 'No data'}</td>
                      <td>
                        <select className={`ornevo-input ${styles.select}`} aria-label={`Import "${header(i)}" as`} value={selectValue(target)} data-testid={`companies-import-target-${i}`}
                          onChange={(e) => setMapping(changeTarget(mapping, i, e.target.value, header(i)))}>
                          {importTargets.map(([v, label]) => <option key={v} value={v}>{label}</option>)}
                        </select>
                        {target.startsWith('custom:') ? (
                          <input className={`ornevo-input ${styles.select}`} aria-label={`Custom field name for "${header(i)}"`} placeholder="Field name, like LinkedIn" maxLength={customNameLength}
                            value={target.slice(7)} onChange={(e) => setMapping(mapping.map((t, k) => (k === i ? `custom:${e.target.value}` : t)))} data-testid={`companies-import-custom-${i}`} />
                        ) : null}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
            {preview.sampleRows.length > 0 ? (
              <>
                <h3 className={styles.small}>First {preview.sampleRows.length === 1 ? 'row' : `${preview.sampleRows.length} rows`}</h3>
                <div className={styles.scroll}>
                  <table className={styles.table} data-testid="companies-import-rows">
                    <thead><tr>{preview.columns.map((c, i) => <th key={c.index} data-ignored={mapping[i] === 'ignore' ? '' : undefined}>{header(i)}</th>)}</tr></thead>
                    <tbody>{preview.sampleRows.map((r, k) => <tr key={k}>{preview.columns.map((c, i) => <td key={c.index} data-ignored={mapping[i] === 'ignore' ? '' : undefined}>{r[i] || '—'}</td>)}</tr>)}</tbody>
                  </table>
                </div>
              </>
            ) : null}
            {!domainMapped ? <p role="alert" className={styles.alert}>Choose which column holds the website — it is how a company is matched to its people.</p>
              : unnamed ? <p role="alert" className={styles.alert}>Name each custom field.</p>
              : (
                <p className={styles.counts} data-testid="companies-import-counts">
                  {[`${preview.counts.new.toLocaleString('en-US')} new`, `${preview.counts.existing.toLocaleString('en-US')} already here`,
                    `${preview.counts.refused.toLocaleString('en-US')} ${preview.counts.refused === 1 ? 'row will be refused' : 'rows will be refused'}`].join(' · ')}
                </p>
              )}
            <fieldset className={styles.options}>
              <legend>Companies already here</legend>
              <label><input type="radio" name="companies-import-dup" checked={duplicate === 'skip'} onChange={() => dispatch({ type: 'duplicate', value: 'skip' })} /> Skip</label>
              <label><input type="radio" name="companies-import-dup" checked={duplicate === 'update'} onChange={() => dispatch({ type: 'duplicate', value: 'update' })} /> Update empty fields</label>
              <p className={styles.hint}>{duplicate === 'skip' ? 'A website you already have is left exactly as it is.' : 'The file fills in what a profile is missing. Nothing you have is overwritten.'}</p>
            </fieldset>
            <label className={styles.check}>
              <input type="checkbox" checked={enrich} onChange={(e) => dispatch({ type: 'enrich', value: e.target.checked })} /> Enrich the new companies from their websites
              <span className={styles.hint}> Reads each new company’s website, like Enrich from website — at most {maxEnrichPerImport} per import.</span>
            </label>
          </>
        )}
        {error ? <p role="alert" className={styles.alert} data-testid="companies-import-error">{error}</p> : null}
        <div className={styles.buttons}>
          <Button variant="secondary" disabled={importing} onClick={close}>Cancel</Button>
          {preview ? <Button icon="upload" disabled={!canImport} onClick={() => void runImport()} data-testid="companies-import-submit">{importing ? 'Importing…' : 'Import'}</Button> : null}
        </div>
      </div>
    </Dialog>
  );
}
