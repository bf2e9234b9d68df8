// A list of short tags typed into one input: split at commas, no case-blind duplicates, each cut
// to its length, up to a maximum (the company's signals, an offer's triggers).
import { useState } from 'react';
import { addTags } from './companyForm';
import styles from './TagsInput.module.css';

export function TagsInput({ id, label, hideLabel = false, hint, error, list, max, maxLength, placeholder, onChange }: {
  id: string; label: string; hideLabel?: boolean; hint?: string; error?: string | null; list: string[]; max: number; maxLength: number; placeholder?: string; onChange: (list: string[]) => void;
}) {
  const [typed, setTyped] = useState('');
  const full = list.length >= max;
  const commit = (value: string) => {
    if (value.trim()) onChange(addTags(list, value, max, maxLength));
    setTyped('');
  };
  return (
    <div>
      <label className={hideLabel ? styles.hidden : styles.label} htmlFor={id}>{label}</label>
      <div className={styles.tags} data-testid={`${id}-tags`}>
        {list.map((t) => (
          <span key={t} className={styles.tag} data-tag={t}>{t}
            <button type="button" className={styles.tagRemove} aria-label={`Remove ${t}`} onClick={() => onChange(list.filter((x) => x !== t))}>×</button>
          </span>
        ))}
        <input id={id} className={styles.tagInput} value={typed} disabled={full} placeholder={full ? `At most ${max}` : list.length === 0 ? placeholder : undefined}
          onChange={(e) => { if (e.target.value.includes(',')) commit(e.target.value); else setTyped(e.target.value); }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ',') { e.preventDefault(); commit(typed); }
            else if (e.key === 'Backspace' && typed === '' && list.length > 0) onChange(list.slice(0, -1));
          }}
          onBlur={() => commit(typed)} />
      </div>
      {error ? <p className={styles.error}>{error}</p> : hint ? <p className={styles.hint}>{hint}</p> : null}
    </div>
  );
}

