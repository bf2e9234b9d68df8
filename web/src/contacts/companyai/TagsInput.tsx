// Tags typed one by one: Enter or a comma adds the text, Backspace on an empty field takes the last back.
import { useState } from 'react';
import styles from './cards.module.css';

export function TagsInput({ id, tags, onChange, max, maxLength, placeholder, label }: {
  id: string;
  tags: string[];
  onChange: (tags: string[]) => void;
  max: number;
  maxLength: number;
  placeholder?: string;
  label: string;
}) {
  const [typed, setTyped] = useState('');
  const add = (text: string) => {
    const t = text.trim().slice(0, maxLength);
    if (t && tags.length < max && !tags.some((x) => x.toLowerCase() === t.toLowerCase())) onChange([...tags, t]);
    setTyped('');
  };
  return (
    <div className={styles.tags}>
      {tags.map((t) => (
        <span key={t} className={styles.chip}>
          {t}
          <button type="button" className={styles.chipX} aria-label={`Remove ${t}`} onClick={() => onChange(tags.filter((x) => x !== t))}>×</button>
        </span>
      ))}
      <input
        id={id}
        aria-label={label}
        className={styles.tagInput}
        placeholder={tags.length ? undefined : placeholder}
        value={typed}
        maxLength={maxLength}
        disabled={tags.length >= max}
        onChange={(e) => {
          const v = e.target.value;
          if (v.includes(',')) v.split(',').slice(0, -1).forEach(add);
          else setTyped(v);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            add(typed);
          } else if (e.key === 'Backspace' && !typed && tags.length) onChange(tags.slice(0, -1));
        }}
        onBlur={() => add(typed)}
      />
    </div>
  );
}
