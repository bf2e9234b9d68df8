// One value shown with a pencil; editing saves on Enter or on leaving the field, Esc cancels. The
// save is a write of its own: its busy state disables the field, its error stays under it. A key
// pressed once the save is sent means what it means once the field is drawn disabled, however
// soon it comes: Escape right after Enter does not cancel the save but closes what holds the field,
// and the save then tells its ending in the left writes' notices.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../../ui';
import { takeLeftDraft, useWrite, writeErrorText } from '../../workspace';
import { inlineCommit } from './people';
import styles from './InlineTextEdit.module.css';

export interface InlineTextEditProps<T> {
  value: string | null;
  label: string;
  placeholder: string;
  emptyText: string;
  maxLength: number;
  /** The write of the new value; its answer goes to `onSaved`. */
  onSave: (value: string | null) => Promise<T>;
  /** The saved record, or null when the service saved it but its answer does not read. */
  onSaved: (answer: T | null) => void;
  blockedReason?: string | null;
  testId: string;
  /**
   * What the value is called and where it is edited, should the field go before its save answers:
   * the failure is then told above the tab's pages, and its way back brings the text to this field
   * again (`field` names it).
   */
  leftAs: { what: string; back: string; field: string };
}

export function InlineTextEdit<T>({ value, label, placeholder, emptyText, maxLength, onSave, onSaved, blockedReason, testId, leftAs }: InlineTextEditProps<T>) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  // The length check's note; a failed save's error is the write's own.
  const [tooLong, setTooLong] = useState<string | null>(null);
  // Enter commits and then blurs the field: the guard keeps that blur from saving a second time.
  const done = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const pencil = useRef<HTMLButtonElement>(null);
  const saving = useWrite((next: string | null) => onSave(next), {
    onDone: ({ answer }) => {
      setEditing(false);
      onSaved(answer);
    },
    onFailed: () => {
      done.current = false;
    },
    leftBehind: (next) => ({ what: leftAs.what, back: leftAs.back, draft: { field: leftAs.field, text: next ?? '' } }),
    failedText: `Could not save the ${label}.`,
  });
  const { reset } = saving;
  const error = tooLong ?? (saving.error ? writeErrorText(saving.error, `Could not save the ${label}.`) : null);

  useEffect(() => {
    setEditing(false);
    setTooLong(null);
    reset();
  }, [value, reset]);
  // A save that failed after this field had gone comes back to it, still to be saved.
  const field = leftAs.field;
  useEffect(() => {
    const left = takeLeftDraft(field);
    if (left === null) return;
    setText(left);
    done.current = false;
    setEditing(true);
  }, [field]);
  useEffect(() => {
    if (editing) input.current?.select();
  }, [editing]);

  const cancel = () => {
    done.current = true;
    setEditing(false);
    setTooLong(null);
    saving.reset();
  };
  const commit = async () => {
    if (done.current || saving.inFlight()) return;
    const result = inlineCommit(text, value, label, maxLength);
    if (result === null) return cancel();
    if ('error' in result) return setTooLong(result.error);
    done.current = true;
    setTooLong(null);
    await saving.mutateAsync(result.save).catch(() => {});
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
            setTooLong(null);
            saving.reset();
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
        maxLength={maxLength + 20} disabled={saving.isPending} value={text} data-testid={`${testId}-input`} autoFocus
        onChange={(e) => setText(e.target.value)}
        onBlur={() => void commit()}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void commit().then(() => setTimeout(() => pencil.current?.focus()));
          } else if (e.key === 'Escape') {
            // The save is on its way: the key goes on to close the drawer, as it would once the
            // field is drawn disabled, and the save is left to tell its own ending.
            if (saving.inFlight()) return;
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
