// The subject or body field of Write to many. It reads and writes the draft store, so a key
// repaints this field alone; a text the page sets (a field inserted, an AI draft used, a template's
// subject) shows here the same way.
import { useSyncExternalStore, type InputHTMLAttributes, type Ref, type TextareaHTMLAttributes } from 'react';
import type { DraftField, DraftStore } from './draftText';

type Shared = { store: DraftStore; field: DraftField };
export type DraftTextFieldProps =
  | (Shared & { multiline?: false; fieldRef?: Ref<HTMLInputElement> } & Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'>)
  | (Shared & { multiline: true; fieldRef?: Ref<HTMLTextAreaElement> } & Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'onChange'>);

export function DraftTextField(props: DraftTextFieldProps) {
  const { store, field } = props;
  const text = useSyncExternalStore(store.subscribe, () => store.texts()[field]);
  if (props.multiline) {
    const { store: _s, field: _f, multiline: _m, fieldRef, ...rest } = props;
    return <textarea {...rest} ref={fieldRef} value={text} onChange={(e) => store.write(field, e.target.value)} />;
  }
  const { store: _s, field: _f, multiline: _m, fieldRef, ...rest } = props;
  return <input {...rest} ref={fieldRef} value={text} onChange={(e) => store.write(field, e.target.value)} />;
}
