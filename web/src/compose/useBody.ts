// The body text area's formatting and insertion, shared by the compose form and the reply box.
import { useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { insertAt, toggleBullets, wrapSelection, type Edit } from './text';
import { type DraftEditor } from './useDraftEditor';

/** The body text area's formatting, insertion and selection, kept across re-renders. */
export function useBody(editor: DraftEditor) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const pending = useRef<{ start: number; end: number } | null>(null);
  useLayoutEffect(() => {
    const t = ref.current;
    const p = pending.current;
    if (!t || !p) return;
    pending.current = null;
    t.focus();
    t.setSelectionRange(p.start, p.end);
  });
  const apply = (edit: Edit) => {
    pending.current = { start: edit.start, end: edit.end };
    editor.update({ body: edit.text });
  };
  const span = () => {
    const t = ref.current;
    const text = editor.draft?.body ?? '';
    return t ? { text, start: t.selectionStart, end: t.selectionEnd } : { text, start: text.length, end: text.length };
  };
  const format = (kind: 'bold' | 'italic' | 'bullets') => {
    const { text, start, end } = span();
    apply(kind === 'bullets' ? toggleBullets(text, start, end) : wrapSelection(text, start, end, kind));
  };
  const insert = (piece: string) => {
    const { text, start, end } = span();
    apply(insertAt(text, start, end, piece));
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>, send: () => void) => {
    const command = e.ctrlKey || e.metaKey;
    if (!command || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key === 'b' || key === 'i') {
      e.preventDefault();
      format(key === 'b' ? 'bold' : 'italic');
    } else if (e.key === 'Enter') {
      e.preventDefault();
      send();
    }
  };
  return { ref, format, insert, onKeyDown };
}
