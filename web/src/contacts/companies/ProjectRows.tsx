// The editor's projects and products: name, year and a one-line description per row.
import { Button, IconButton } from '../../ui';
import { limits, nextRowKey, type ProjectRow } from './companyForm';
import { EditorSection } from './EditorSection';
import type { CompanyEditorState } from './useCompanyEditor';
import styles from './CompanyEditor.module.css';

export function ProjectRows({ ed }: { ed: CompanyEditorState }) {
  const { form, edit } = ed;
  return (
    <EditorSection title="Projects and products" error={ed.err('projects')}>
      {form.projects.map((row, i) => {
        const set = (change: Partial<ProjectRow>) => edit((f) => ({ ...f, projects: f.projects.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
        const e = ed.errorForRow('projects', row.key);
        return (
          <div key={row.key} className={styles.listRow} role="group" aria-label={`Project ${i + 1}`}>
            <div className={styles.rowLine}>
              <input className={`ornevo-input ${styles.input}`} aria-label={`Project ${i + 1} name`} placeholder="Atelier collection" value={row.name} onChange={(ev) => set({ name: ev.target.value })} />
              <input className={`ornevo-input ${styles.year}`} aria-label={`Project ${i + 1} year`} maxLength={4} inputMode="numeric" value={row.year} onChange={(ev) => set({ year: ev.target.value })} />
              <IconButton icon="close" title={`Remove project ${i + 1}`} onClick={() => edit((f) => ({ ...f, projects: f.projects.filter((r) => r.key !== row.key) }))} />
            </div>
            <input className={`ornevo-input ${styles.input}`} aria-label={`Project ${i + 1} description`} placeholder="What it is, in one line" value={row.desc} onChange={(ev) => set({ desc: ev.target.value })} />
            {e ? <p className={styles.error}>{e}</p> : null}
          </div>
        );
      })}
      <Button variant="secondary" icon="plus" type="button" disabled={form.projects.length >= limits.projects}
        onClick={() => edit((f) => ({ ...f, projects: [...f.projects, { key: nextRowKey(), name: '', desc: '', year: '' }] }))}>Add a project</Button>
    </EditorSection>
  );
}
