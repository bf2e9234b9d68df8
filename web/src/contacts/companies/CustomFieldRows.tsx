// The editor's custom fields: a name and a value per row.
import { Button, IconButton } from '../../ui';
import { limits, nextRowKey, type CustomRow } from './companyForm';
import { EditorSection } from './EditorSection';
import type { CompanyEditorState } from './useCompanyEditor';
import styles from './CompanyEditor.module.css';

export function CustomFieldRows({ ed }: { ed: CompanyEditorState }) {
  const { form, edit } = ed;
  return (
    <EditorSection title="Custom fields" error={ed.err('customFields')}>
      {form.custom.map((row, i) => {
        const set = (change: Partial<CustomRow>) => edit((f) => ({ ...f, custom: f.custom.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
        const e = ed.errorForRow('customFields', row.key);
        return (
          <div key={row.key} className={styles.listRow} role="group" aria-label={`Custom field ${i + 1}`}>
            <div className={styles.rowLine}>
              <input className={`ornevo-input ${styles.input}`} aria-label={`Custom field ${i + 1} name`} placeholder="Owner" value={row.key_} onChange={(ev) => set({ key_: ev.target.value })} />
              <input className={`ornevo-input ${styles.input}`} aria-label={`Custom field ${i + 1} value`} value={row.value} onChange={(ev) => set({ value: ev.target.value })} />
              <IconButton icon="close" title={`Remove custom field ${i + 1}`} onClick={() => edit((f) => ({ ...f, custom: f.custom.filter((r) => r.key !== row.key) }))} />
            </div>
            {e ? <p className={styles.error}>{e}</p> : null}
          </div>
        );
      })}
      <Button variant="secondary" icon="plus" type="button" disabled={form.custom.length >= limits.customFields}
        onClick={() => edit((f) => ({ ...f, custom: [...f.custom, { key: nextRowKey(), key_: '', value: '' }] }))}>Add a field</Button>
    </EditorSection>
  );
}
