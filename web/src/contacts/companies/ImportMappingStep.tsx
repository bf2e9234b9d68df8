// The import's mapping step: the file, each column with its first values and what it is imported
// as, the first rows, what the import would do, and its options.
import type { CompanyImportPreview } from '../../workspace';
import { changeTarget, customNameLength, importTargets, maxEnrichPerImport, rowsText, selectValue } from './companiesImport';
import type { CompaniesImport } from './useCompaniesImport';
import styles from './CompaniesImportDialog.module.css';

function Counts({ im, preview }: { im: CompaniesImport; preview: CompanyImportPreview }) {
  if (!im.domainMapped) return <p role="alert" className={styles.alert}>Choose which column holds the website — it is how a company is matched to its people.</p>;
  if (im.unnamed) return <p role="alert" className={styles.alert}>Name each custom field.</p>;
  const { counts } = preview;
  return (
    <p className={styles.counts} data-testid="companies-import-counts">
      {[`${counts.new.toLocaleString('en-US')} new`, `${counts.existing.toLocaleString('en-US')} already here`,
        `${counts.refused.toLocaleString('en-US')} ${counts.refused === 1 ? 'row will be refused' : 'rows will be refused'}`].join(' · ')}
    </p>
  );
}

export function ImportMappingStep({ im, preview, onPick }: { im: CompaniesImport; preview: CompanyImportPreview; onPick: () => void }) {
  const { mapping, header } = im;
  const ignored = (i: number) => (mapping[i] === 'ignore' ? '' : undefined);
  return (
    <>
      <div className={styles.source}>
        <b>{im.file?.name}</b>
        <span className={styles.badge}>{rowsText(preview.totalRows)}</span>
        <span className={styles.hint}>{preview.hasHeader ? 'header row detected' : 'no header row'}</span>
        <button type="button" className={styles.linkButton} onClick={onPick}>Choose a different file</button>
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
                    onChange={(e) => im.setMapping(changeTarget(mapping, i, e.target.value, header(i)))}>
                    {importTargets.map(([v, label]) => <option key={v} value={v}>{label}</option>)}
                  </select>
                  {target.startsWith('custom:') ? (
                    <input className={`ornevo-input ${styles.select}`} aria-label={`Custom field name for "${header(i)}"`} placeholder="Field name, like LinkedIn" maxLength={customNameLength}
                      value={target.slice(7)} onChange={(e) => im.setMapping(mapping.map((t, k) => (k === i ? `custom:${e.target.value}` : t)))} data-testid={`companies-import-custom-${i}`} />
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
              <thead><tr>{preview.columns.map((c, i) => <th key={c.index} data-ignored={ignored(i)}>{header(i)}</th>)}</tr></thead>
              <tbody>{preview.sampleRows.map((r, k) => <tr key={k}>{preview.columns.map((c, i) => <td key={c.index} data-ignored={ignored(i)}>{r[i] || '—'}</td>)}</tr>)}</tbody>
            </table>
          </div>
        </>
      ) : null}
      <Counts im={im} preview={preview} />
      <fieldset className={styles.options}>
        <legend>Companies already here</legend>
        <label><input type="radio" name="companies-import-dup" checked={im.duplicate === 'skip'} onChange={() => im.setDuplicate('skip')} /> Skip</label>
        <label><input type="radio" name="companies-import-dup" checked={im.duplicate === 'update'} onChange={() => im.setDuplicate('update')} /> Update empty fields</label>
        <p className={styles.hint}>{im.duplicate === 'skip' ? 'A website you already have is left exactly as it is.' : 'The file fills in what a profile is missing. Nothing you have is overwritten.'}</p>
      </fieldset>
      <label className={styles.check}>
        <input type="checkbox" checked={im.enrich} onChange={(e) => im.setEnrich(e.target.checked)} /> Enrich the new companies from their websites
        <span className={styles.hint}> Reads each new company’s website, like Enrich from website — at most {maxEnrichPerImport} per import.</span>
      </label>
    </>
  );
}
