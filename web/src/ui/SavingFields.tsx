// The fields of a form whose save is on its way. They take no edits until it answers: the answer
// may close the form, and what was typed meanwhile would close with it, unsaved. A disabled
// fieldset covers every control in it, those added later too. A control that turns disabled drops
// the focus to the page, where Tab starts over elsewhere, so the focus moves first to a note of
// what is saving, just before the fields: Tab goes on from there to the form's buttons, Escape
// still reaches the dialog, and when a refused save opens the fields again the focus goes back
// to the field that had it.
import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { cx } from './cx';
import styles from './SavingFields.module.css';

export interface SavingFieldsProps {
  saving: boolean;
  /** What the note that holds the focus while saving says, as "Saving the profile…". */
  note: string;
  /** The layout of the fields (the fieldset takes the place of the form's own box). */
  className?: string;
  children: ReactNode;
}

export function SavingFields({ saving, note, className, children }: SavingFieldsProps) {
  const box = useRef<HTMLFieldSetElement>(null);
  const holder = useRef<HTMLSpanElement>(null);
  const had = useRef<HTMLElement | null>(null);
  // Before the browser paints, so no key lands between the fields' locking and the focus moving.
  useLayoutEffect(() => {
    if (saving) {
      const active = document.activeElement;
      if (active instanceof HTMLElement && box.current?.contains(active)) {
        had.current = active;
        holder.current?.focus({ preventScroll: true });
      }
      return;
    }
    const back = had.current;
    had.current = null;
    // Only when the focus is still where the lock left it: a Tab to the buttons meanwhile stays.
    const left = document.activeElement === null || document.activeElement === document.body;
    if (back?.isConnected && left) back.focus({ preventScroll: true });
  }, [saving]);
  return (
    <>
      {saving ? <span ref={holder} tabIndex={-1} className="ov-visually-hidden" data-testid="saving-fields-note">{note}</span> : null}
      <fieldset ref={box} disabled={saving} aria-busy={saving || undefined} className={cx(styles.fields, className)}>{children}</fieldset>
    </>
  );
}
