// The editor's plain texts: the basics (with the logo), the overview and the contact fields.
import type { InputHTMLAttributes } from 'react';
import { TextField } from '../../ui';
import type { Company } from '../../workspace';
import { EditorSection } from './EditorSection';
import { FromAiMark } from './FromAiMark';
import { LogoField } from './LogoField';
import type { CompanyEditorState } from './useCompanyEditor';
import styles from './CompanyEditor.module.css';

const labels: Record<string, string> = {
  name: 'Company name', category: 'Category', businessModel: 'Business model', city: 'City', country: 'Country', founded: 'Founded', teamSize: 'Team size',
  what: 'What they do', operate: 'How they operate', markets: 'Sells in', languages: 'Languages', contactEmail: 'Contact email', contactPhone: 'Contact phone',
};

export function EditorTextFields({ ed, company, onLogoChanged }: { ed: CompanyEditorState; company: Company; onLogoChanged: (c: Company) => void }) {
  const { form, edit, err } = ed;
  const fromAi = ed.s.fromAi;
  const text = (key: string) => form.texts[key] ?? '';
  const setText = (key: string, value: string) => edit((f) => ({ ...f, texts: { ...f.texts, [key]: value } }));
  const label = (key: string) => <>{labels[key]}<FromAiMark shown={fromAi.has(key)} /></>;
  const field = (key: string, extra: Partial<InputHTMLAttributes<HTMLInputElement>> = {}, placeholder?: string) => (
    <TextField id={`company-edit-${key}`} label={label(key)} value={text(key)} placeholder={placeholder} error={err(key)}
      onChange={(e) => setText(key, e.target.value)} data-testid={`company-edit-${key}`} {...extra} />
  );
  const area = (key: string, rows: number, hint?: string) => (
    <div>
      <label className={styles.label} htmlFor={`company-edit-${key}`}>{label(key)}</label>
      <textarea id={`company-edit-${key}`} className={`ornevo-input ${styles.area}`} rows={rows} value={text(key)} onChange={(e) => setText(key, e.target.value)} data-testid={`company-edit-${key}`} />
      {err(key) ? <p className={styles.error}>{err(key)}</p> : hint ? <p className={styles.hint}>{hint}</p> : null}
    </div>
  );
  return (
    <>
      <EditorSection title="Basics">
        <LogoField company={company} onChanged={onLogoChanged} />
        {field('name')}
        <div className={styles.pair}>{field('category', {}, 'Furniture & home goods')}{field('businessModel', {}, 'B2C · own online store')}</div>
        <div className={styles.pair}>{field('city')}{field('country')}</div>
        <div className={styles.pair}>{field('founded', { maxLength: 4, inputMode: 'numeric' })}{field('teamSize')}</div>
      </EditorSection>
      <EditorSection title="Overview">
        {area('what', 2, 'One or two sentences. Shown under the company’s name.')}
        {area('operate', 3)}
        {field('markets')}
        {field('languages')}
      </EditorSection>
      <EditorSection title="Contact">
        {field('contactEmail', { type: 'email' })}
        {field('contactPhone', { type: 'tel' })}
      </EditorSection>
    </>
  );
}
