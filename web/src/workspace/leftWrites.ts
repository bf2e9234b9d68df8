// The writes a person left before they answered: a drawer closed, a page left, while a save was
// still on its way. Their outcome is no longer drawn where they were started, so it is kept here
// until the person has seen it: still saving, saved, or failed with the service's message and the
// edit that was not saved, to go back to.
import { createStore, useStore } from 'zustand';

/** What a write names itself as, should it be left before its answer. */
export interface LeftWrite {
  /** What is being saved, as a sentence names it: "the role of Ada Lovelace". */
  what: string;
  /** The in-tab location where the edit is made again. */
  back: string | null;
  /** The text that was being saved, and the field that takes it back on the way back. */
  draft?: { field: string; text: string };
}

export interface LeftWriteNotice extends LeftWrite {
  id: number;
  state: 'saving' | 'saved' | 'failed';
  /** The service's message of a failed write. */
  message: string | null;
}

interface LeftWritesState {
  notices: LeftWriteNotice[];
  /** Edits on their way back to their field, by field: taken once by the field that shows them. */
  drafts: Record<string, string>;
}

export const leftWrites = createStore<LeftWritesState>()(() => ({ notices: [], drafts: {} }));

let nextId = 1;
/** How long a saved write's line stays. */
export const savedNoticeMs = 6000;

/** A write left while it is still on its way: answers its notice's id. */
export function leftWhileSaving(write: LeftWrite): number {
  const id = nextId++;
  leftWrites.setState((s) => ({ notices: [...s.notices, { ...write, id, state: 'saving', message: null }] }));
  return id;
}

const settle = (id: number, change: Partial<LeftWriteNotice>) =>
  leftWrites.setState((s) => ({ notices: s.notices.map((n) => (n.id === id ? { ...n, ...change } : n)) }));

export function leftWriteSaved(id: number): void {
  settle(id, { state: 'saved' });
  setTimeout(() => dismissLeftWrite(id), savedNoticeMs);
}

export function leftWriteFailed(id: number, message: string): void {
  settle(id, { state: 'failed', message });
}

export function dismissLeftWrite(id: number): void {
  leftWrites.setState((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
}

/** The way back to a failed edit: its notice goes, and its text waits for its field. */
export function resumeLeftWrite(id: number): void {
  leftWrites.setState((s) => {
    const notice = s.notices.find((n) => n.id === id);
    const drafts = notice?.draft ? { ...s.drafts, [notice.draft.field]: notice.draft.text } : s.drafts;
    return { notices: s.notices.filter((n) => n.id !== id), drafts };
  });
}

/** The edit waiting for this field, taken: null when there is none. */
export function takeLeftDraft(field: string): string | null {
  const text = leftWrites.getState().drafts[field];
  if (text === undefined) return null;
  leftWrites.setState((s) => {
    const drafts = { ...s.drafts };
    delete drafts[field];
    return { drafts };
  });
  return text;
}

export function useLeftWrites(): LeftWriteNotice[] {
  return useStore(leftWrites, (s) => s.notices);
}
