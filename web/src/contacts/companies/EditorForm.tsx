// The editor's form pane: its sections in order (taking no edits while the save is on its way),
// the errors no row holds, and Cancel and Save.
import { Button, SavingFields } from '../../ui';
import type { Company } from '../../workspace';
import { limits } from './companyForm';
import { CategoryPicker } from './CategoryPicker';
import { CustomFieldRows } from './CustomFieldRows';
import { EditorSection } from './EditorSection';
import { EditorTextFields } from './EditorTextFields';
import { FromAiMark } from './FromAiMark';
import { ProjectRows } from './ProjectRows';
import { SocialRows } from './SocialRows';
import { TagsInput } from './TagsInput';
import { TechRows } from './TechRows';
import type { CompanyEditorState } from './useCompanyEditor';
import styles from './CompanyEditor.module.css';

export function EditorForm({ ed, company, hidden, onCancel, onLogoChanged }: {
  ed: CompanyEditorState; company: Company; hidden: boolean; onCancel: () => void; onLogoChanged: (c: Company) => void;
}) {
  const { form, edit, err, general } = ed;
  return (
    <form className={styles.form} hidden={hidden} data-testid="company-editor" onSubmit={(e) => { e.preventDefault(); ed.submit(); }}>
      <SavingFields saving={ed.saving} note="Saving the profile…" className={styles.fields}>
        <EditorTextFields ed={ed} company={company} onLogoChanged={onLogoChanged} />
        <EditorSection title="What they do — categories" error={err('categories')}>
          <div ref={ed.categories} data-testid="company-edit-categories"><CategoryPicker form={form} edit={edit} company={company} /></div>
        </EditorSection>
        <SocialRows ed={ed} />
        <TechRows ed={ed} />
        <EditorSection title="Signals" error={err('signals')}>
          <TagsInput id="company-signals" label="Signals" hideLabel hint="Words your offers can match, like B2C, Multilingual or Hiring support" placeholder="B2C, Multilingual…"
            list={form.signals} max={limits.signals} maxLength={limits.signalLength} onChange={(signals) => edit((f) => ({ ...f, signals }))} />
        </EditorSection>
        <ProjectRows ed={ed} />
        <EditorSection title="Talking points" error={err('talkingPoints')}>
          <label className={styles.label} htmlFor="company-edit-talk">Talking points<FromAiMark shown={ed.s.fromAi.has('talkingPoints')} /></label>
          <textarea id="company-edit-talk" className={`ornevo-input ${styles.area}`} rows={4} value={form.talk} onChange={(e) => edit((f) => ({ ...f, talk: e.target.value }))} />
          <p className={styles.hint}>One per line, up to 10. The AI opening line is written from these.</p>
        </EditorSection>
        <CustomFieldRows ed={ed} />
        <EditorSection title="Danger zone">
          <p className={styles.hint}>Delete this company. Its contacts stay in your contacts.</p>
          <Button variant="secondary" icon="trash" type="button" onClick={() => ed.dispatch({ type: 'confirmDelete', open: true })} data-testid="company-editor-delete">Delete company</Button>
        </EditorSection>
      </SavingFields>
      {general.length > 0 ? <div role="alert" className={styles.generalErrors} data-testid="company-editor-errors">{general.map((t, i) => <p key={i}>{t}</p>)}</div> : null}
      <div className={styles.buttons}>
        <Button variant="secondary" type="button" onClick={onCancel}>Cancel</Button>
        <Button type="submit" disabled={ed.saving} data-testid="company-editor-save">{ed.saving ? 'Saving…' : 'Save profile'}</Button>
      </div>
    </form>
  );
}
