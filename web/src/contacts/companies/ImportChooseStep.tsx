// The import's first step: what the file should hold, the drop zone, the columns recognised by
// their headers, and an example file.
import type { DragEvent } from 'react';
import { saveCsv } from '../../shared/download';
import { exampleCsv, maxImportRows } from './companiesImport';
import type { CompaniesImport } from './useCompaniesImport';
import styles from './CompaniesImportDialog.module.css';

const recognised = ['website', 'name', 'category', 'city', 'country', 'description', 'founded', 'team size', 'linkedin', 'instagram', 'tech', 'signals'];

export function ImportChooseStep({ im, onPick }: { im: CompaniesImport; onPick: () => void }) {
  const drop = (e: DragEvent) => {
    e.preventDefault();
    im.setDragging(false);
    const f = e.dataTransfer.files?.[0];
    if (f) im.choose(f);
  };
  return (
    <>
      <p>Upload a <b>.csv</b> with one company per row. The website column is required; the others are recognised by their headers and you can change any of them on the next step.</p>
      <button type="button" className={styles.drop} data-dragging={im.dragging ? '' : undefined} aria-label="Choose a CSV file" onClick={onPick}
        onDragOver={(e) => { e.preventDefault(); im.setDragging(true); }} onDragLeave={() => im.setDragging(false)} onDrop={drop} data-testid="companies-import-drop">
        <span>{im.reading && im.file ? `Reading ${im.file.name}…` : 'Choose a CSV file or drop it here'}</span>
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
  );
}
