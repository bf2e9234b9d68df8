// Buttons that insert a merge field (with its example fallback) into the text being edited.
import { memo } from 'react';
import { insertionFor, mergeFieldGroups } from '../../workspace/mergeFields';
import styles from './MergeFieldPicker.module.css';

export interface MergeFieldPickerProps {
  onInsert: (text: string, select: [number, number] | null) => void;
  disabled?: boolean;
  label?: string;
  hint?: string;
  testId?: string;
}

const defaultHint =
  'Each one fills in from the contact and the company it is linked to, with a fallback for people without a value — it is selected after you insert, so type to change it.';

/** Inserts at the field's selection and selects the fallback, so typing replaces it. */
export function insertAtSelection(field: HTMLInputElement | HTMLTextAreaElement, text: string, select: [number, number] | null): string {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  const next = field.value.slice(0, start) + text + field.value.slice(end);
  requestAnimationFrame(() => {
    field.focus();
    if (select) field.setSelectionRange(start + select[0], start + select[1]);
    else field.setSelectionRange(start + text.length, start + text.length);
  });
  return next;
}

export const MergeFieldPicker = memo(function MergeFieldPicker({ onInsert, disabled, label = 'Personalize with a merge field', hint = defaultHint, testId = 'merge-field-picker' }: MergeFieldPickerProps) {
  return (
    <div className={styles.picker} data-testid={testId}>
      <span className={styles.label}>{label}</span>
      {mergeFieldGroups.map((g) => (
        <div key={g.name} className={styles.group}>
          <span className={styles.groupName}>{g.name}</span>
          <span className={styles.buttons}>
            {g.fields.map((f) => {
              const insertion = insertionFor(f);
              return (
                <button key={f} type="button" className={styles.field} data-field={f} title={`Inserts ${insertion.text}`} disabled={disabled}
                  onMouseDown={(e) => e.preventDefault()} onClick={() => onInsert(insertion.text, insertion.select)}>{`{{${f}}}`}</button>
              );
            })}
          </span>
        </div>
      ))}
      <span className={styles.hint}>{hint}</span>
    </div>
  );
});
