// One person's opening line in the Write to many preview: where it came from,
// another line from the profile, and editing it in place.
import { useState } from 'react';
import type { LineOverride } from './writeToMany';
import styles from './PersonLine.module.css';

interface PersonLineProps {
  line: string;
  override: LineOverride | undefined;
  profileLines: number;
  onEdit: (text: string) => void;
  onAnother: () => void;
}

export function PersonLine({ line, override, profileLines, onEdit, onAnother }: PersonLineProps) {
  const [editing, setEditing] = useState(false);
  const origin = override?.source === 'edited' ? 'edited by you' : override?.source === 'ai' ? 'written by AI' : 'from the profile';
  return (
    <div className={styles.box} data-testid="wtm-person-line">
      <div className={styles.head}>
        <span className={styles.label}>{`Opening line · ${origin}`}</span>
        {profileLines > 1 ? <button type="button" className={styles.link} onClick={onAnother}>Another from the profile</button> : null}
      </div>
      {editing ? (
        <textarea className={styles.edit} aria-label="Opening line for this person" maxLength={600} rows={3} autoFocus value={line}
          onChange={(e) => onEdit(e.target.value)} onBlur={() => setEditing(false)}
          onKeyDown={(e) => {
            if (e.key === 'Escape' || (e.key === 'Enter' && !e.shiftKey)) {
              e.preventDefault();
              e.stopPropagation();
              setEditing(false);
            }
          }} />
      ) : (
        <button type="button" className={styles.line} title="Click to edit this person’s opening line" onClick={() => setEditing(true)}>
          {line || '—'}
        </button>
      )}
    </div>
  );
}
