// The editor's choice of up to three categories, main first, or back to what enrichment finds.
import { Button } from '../../ui';
import type { Company } from '../../workspace';
import { categoryAxes, viewOf } from './companies';
import { categorySourceNote, limits, pickerStatus, storedTop, togglePick, type CompanyForm } from './companyForm';
import styles from './CompanyEditor.module.css';

export function CategoryPicker({ form, edit, company }: { form: CompanyForm; edit: (change: (f: CompanyForm) => CompanyForm) => void; company: Company }) {
  const v = viewOf(company);
  const note = categorySourceNote(v.categories.source, v.enrichProvider);
  const picks = form.mode === 'auto' ? [] : form.picks;
  return (
    <div data-testid="company-category-picker">
      {note ? <p className={styles.hint} data-testid="company-categories-source">{note}</p> : null}
      <div className={styles.toggles}>
        {categoryAxes.map((a) => {
          const at = picks.indexOf(a.id);
          const full = picks.length >= limits.categories && at < 0;
          return (
            <button key={a.id} type="button" className={styles.toggle} aria-pressed={at >= 0} data-category={a.id} disabled={full} title={full ? 'At most 3 — remove one first' : undefined}
              aria-label={at === 0 ? `${a.label} — main category` : at > 0 ? `${a.label} — category ${at + 1}` : a.label}
              onClick={() => edit((f) => ({ ...f, picks: togglePick(f.mode === 'auto' ? [] : f.picks, a.id), mode: 'person' }))}>
              {at >= 0 ? <span className={styles.pickNumber}>{at + 1}</span> : null}{a.label}
            </button>
          );
        })}
      </div>
      <p className={styles.hint} data-testid="company-category-picker-status">{pickerStatus(form.mode, picks, note)}</p>
      <div className={styles.rowLine}>
        {(v.categories.source === 'person' || form.mode === 'person') && form.mode !== 'auto' ? (
          <Button variant="secondary" type="button" onClick={() => edit((f) => ({ ...f, picks: [], mode: 'auto' }))}>Reset to automatic</Button>
        ) : null}
        {form.mode !== 'keep' ? <Button variant="secondary" type="button" onClick={() => edit((f) => ({ ...f, picks: storedTop(v.categories), mode: 'keep' }))}>Undo</Button> : null}
      </div>
    </div>
  );
}
