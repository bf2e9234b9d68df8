// A text field that answers each key at once and hands its text to the page in a transition: the
// field repaints like a plain one however much the page draws from the text (hundreds of people's
// states and previews), and the page catches up without holding the next key back. A value the
// page sets itself (a field inserted, an AI draft used) replaces the text.
import { startTransition, useLayoutEffect, useRef, useState, type InputHTMLAttributes, type Ref, type TextareaHTMLAttributes } from 'react';

type Shared = { value: string; onValue: (text: string) => void };
export type LiveTextProps =
  | (Shared & { multiline?: false; fieldRef?: Ref<HTMLInputElement> } & Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'>)
  | (Shared & { multiline: true; fieldRef?: Ref<HTMLTextAreaElement> } & Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'onChange'>);

export function LiveText(props: LiveTextProps) {
  const { value, onValue } = props;
  const [text, setText] = useState(value);
  // The texts handed on and not yet seen back: an older one arriving is this field's own echo.
  const sent = useRef<string[]>([]);
  useLayoutEffect(() => {
    const at = sent.current.indexOf(value);
    if (at >= 0) {
      sent.current = sent.current.slice(at + 1);
      return;
    }
    sent.current = [];
    setText(value);
  }, [value]);
  const change = (next: string) => {
    setText(next);
    sent.current.push(next);
    startTransition(() => onValue(next));
  };
  if (props.multiline) {
    const { value: _v, onValue: _o, multiline: _m, fieldRef, ...rest } = props;
    return <textarea {...rest} ref={fieldRef} value={text} onChange={(e) => change(e.target.value)} />;
  }
  const { value: _v, onValue: _o, multiline: _m, fieldRef, ...rest } = props;
  return <input {...rest} ref={fieldRef} value={text} onChange={(e) => change(e.target.value)} />;
}
