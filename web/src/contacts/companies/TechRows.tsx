// The editor's tech groups: a name and its technologies per row.
import { Button, IconButton } from '../../ui';
import { limits, nextRowKey, type TechRow } from './companyForm';
import { EditorSection } from './EditorSection';
import type { CompanyEditorState } from './useCompanyEditor';
import styles from './CompanyEditor.module.css';

export function TechRows({ ed }: { ed: CompanyEditorState }) {
  const { form, edit } = ed;
  return (
    <EditorSection title="Tech stack" error={ed.err('tech')}>
      {form.tech.map((row, i) => {
        const set = (change: Partial<TechRow>) => edit((f) => ({ ...f, tech: f.tech.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
        const e = ed.errorForRow('tech', row.key);
        return (
          <div key={row.key} className={styles.listRow} role="group" aria-label={`Tech group ${i + 1}`} data-testid="company-tech-row">
            <div className={styles.rowLine}>
              <input className={`ornevo-input ${styles.input}`} aria-label={`Tech group ${i + 1} name`} placeholder="Payments" value={row.group} onChange={(ev) => set({ group: ev.target.value })} />
              <input className={`ornevo-input ${styles.input}`} aria-label={`Tech group ${i + 1} technologies`} placeholder="Stripe, PayPal" value={row.items} onChange={(ev) => set({ items: ev.target.value })} />
              <IconButton icon="close" title={`Remove tech group ${i + 1}`} onClick={() => edit((f) => ({ ...f, tech: f.tech.filter((r) => r.key !== row.key) }))} />
            </div>
            {e ? <p className={styles.error}>{e}</p> : null}
          </div>
        );
      })}
      <Button variant="secondary" icon="plus" type="button" disabled={form.tech.length >= limits.tech}
        onClick={() => edit((f) => ({ ...f, tech: [...f.tech, { key: nextRowKey(), group: '', items: '' }] }))}>Add a group</Button>
      <p className={styles.hint}>A group and its technologies, separated by commas. Up to 12 groups.</p>
    </EditorSection>
  );
}
