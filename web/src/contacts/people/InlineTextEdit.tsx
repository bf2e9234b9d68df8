// One value shown with a pencil; editing saves on Enter or on leaving the field, Esc cancels.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../../ui';
import { inlineCommit } from './people';
import styles from './InlineTextEdit.module.css';

export interface InlineTextEditProps {
  value: string | null;
  label: string;
  placeholder: string;
  emptyText: string;
  maxLength: number;
  onSave: (value: string | null) => Promise<void>;
  blockedReason?: string | null;
  testId: string;
}

export function InlineTextEdit({ value, label, placeholder, emptyText, maxLength, onSave, blockedReason, testId }: InlineTextEditProps) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Enter commits and then blurs the field: the guard keeps that blur from saving a second time.
  const done = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const pencil = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    setEditing(false);
    setError(null);
  }, [value]);
  useEffect(() => {
    if (editing) input.current?.select();
  }, [editing]);

  const cancel = () => {
    done.current = true;
    setEditing(false);
    setError(null);
  };
  const commit = async () => {
    if (done.current || saving) return;
    const result = inlineCommit(text, value, label, maxLength);
    if (result === null) return cancel();
    if ('error' in result) return setError(result.error);
    done.current = true;
    setSaving(true);
    try {
      await onSave(result.save);
      setEditing(false);
      setError(null);
    } catch (e) {
      done.current = false;
      setError(e instanceof Error && e.message ? e.message : `Could not save the ${label}.`);
    } finally {
      setSaving(false);
    }
  };

  if (!editing) {
    const title = blockedReason ?? `Edit ${label}`;
    return (
      <span className={styles.line} data-testid={testId}>
        {value ? <span className={styles.value} title={value} data-testid={`${testId}-value`}>{value}</span> : <span className={styles.empty}>{emptyText}</span>}
        <button type="button" ref={pencil} className={styles.pencil} title={title} aria-label={`Edit ${label}`} disabled={!!blockedReason} data-testid={`${testId}-edit`}
          // The press keeps the focus where it is: another field being edited saves on the blur that
          // opening this one causes, and does not shift this pencil away before the click lands.
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => {
            setText(value ?? '');
            setError(null);
            done.current = false;
            setEditing(true);
          }}>
          <Icon name="pencil" size={13} />
        </button>
      </span>
    );
  }
  return (
    <span className={styles.editor}>
      <input ref={input} className={styles.input} aria-label={`Edit ${label}`} aria-invalid={error ? true : undefined} placeholder={placeholder}
        maxLength={maxLength + 20} disabled={saving} value={text} data-testid={`${testId}-input`} autoFocus
        onChange={(e) => setText(e.target.value)}
        onBlur={() => void commit()}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void commit().then(() => setTimeout(() => pencil.current?.focus()));
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            cancel();
            setTimeout(() => pencil.current?.focus());
          }
        }} />
      {error ? <span className={styles.error} role="alert">{error}</span> : <span className={styles.hint}>Enter to save · Esc to cancel</span>}
    </span>
  );
}
