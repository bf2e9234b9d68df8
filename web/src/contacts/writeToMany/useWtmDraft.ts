// Write to many's text: the subject and body in their own store (a key repaints the field and the
// one preview; the form draws again only when the text's shape changes), the field a merge field
// goes into, and whether anything typed would be lost on closing.
import { useCallback, useLayoutEffect, useRef, useState, useSyncExternalStore, type RefObject } from 'react';
import { defaultManyBody, defaultManySubject } from '../../workspace/mergeFields';
import { insertAtSelection } from './MergeFieldPicker';
import { createDraftStore, type DraftStore, type DraftTexts } from './draftText';
import { shapeKeeper, textShape, type TextShape, type WtmMode } from './writeToMany';

export interface WtmDraft {
  store: DraftStore;
  subjectRef: RefObject<HTMLInputElement | null>;
  bodyRef: RefObject<HTMLTextAreaElement | null>;
  /** The fields the text needs, the unknown ones, whether it uses an opening line and is written: it changes seldom. */
  shape: TextShape;
  focusSubject: () => void;
  focusBody: () => void;
  insert: (text: string, select: [number, number] | null) => void;
  /** The text the Email AI panel starts from: none while a template is chosen. */
  readDraft: () => DraftTexts;
  /** The Email AI panel's draft put in place of the text. */
  take: (d: DraftTexts) => void;
  onTalk: () => void;
  /** An edited subject or body, or a talk with the AI, would be lost on closing. */
  edited: () => boolean;
}

export function useWtmDraft(
  mode: WtmMode,
  template: { subject: string; html: string } | null,
  userName: string | undefined,
  workspaceName: string | undefined,
): WtmDraft {
  const defaultSubject = mode === 'template' ? template?.subject ?? '' : defaultManySubject;
  const defaultBody = defaultManyBody(userName, workspaceName);
  const [store] = useState(() => createDraftStore({ subject: defaultSubject, body: defaultBody }));
  useLayoutEffect(() => store.setDefaults({ subject: defaultSubject, body: defaultBody }), [store, defaultSubject, defaultBody]);
  const templateHtml = template?.html ?? null;
  const [keepShape] = useState(shapeKeeper);
  const shape = useSyncExternalStore(store.subscribe, () => {
    const t = store.texts();
    return keepShape(textShape(mode, t.subject, t.body, templateHtml));
  });
  const lastField = useRef<'subject' | 'body'>('body');
  const subjectRef = useRef<HTMLInputElement>(null);
  const bodyRef = useRef<HTMLTextAreaElement>(null);
  const chatted = useRef(false);

  const insert = useCallback((text: string, select: [number, number] | null) => {
    const target = lastField.current === 'subject' ? subjectRef.current : bodyRef.current;
    if (!target) return;
    store.write(lastField.current, insertAtSelection(target, text, select));
  }, [store]);
  const readDraft = useCallback(() => (mode === 'write' ? store.texts() : { subject: '', body: '' }), [mode, store]);
  const take = useCallback((d: DraftTexts) => {
    store.write('subject', d.subject);
    store.write('body', d.body);
  }, [store]);
  return {
    store, subjectRef, bodyRef, shape, insert, readDraft, take,
    focusSubject: useCallback(() => { lastField.current = 'subject'; }, []),
    focusBody: useCallback(() => { lastField.current = 'body'; }, []),
    onTalk: useCallback(() => { chatted.current = true; }, []),
    edited: () => store.own('subject') !== null || store.own('body') !== null || chatted.current,
  };
}
