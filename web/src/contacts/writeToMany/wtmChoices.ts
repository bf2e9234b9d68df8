// What the user chose in Write to many, as one state: writing or a template (none picked →
// loading → ready | failed), who is left out, each person's opening line (the AI's, the user's,
// or the next of the profile's), the person previewed and the sending address. The recipients'
// choices stay one object until one of them changes, so the list of everyone draws only then.
import type { LineOverride, RecipientChoices, WtmMode } from './writeToMany';

export type TemplatePick =
  | { phase: 'none' }
  | { phase: 'loading'; id: string }
  | { phase: 'ready'; id: string; subject: string; html: string }
  | { phase: 'failed'; id: string; error: string };

export interface WtmChoices {
  mode: WtmMode;
  /** The published templates are asked for once template mode is first chosen. */
  templatesWanted: boolean;
  pick: TemplatePick;
  recipients: RecipientChoices & { overrides: Readonly<Record<string, LineOverride>> };
  previewId: string | null;
  sender: string | null;
}

export type WtmChoiceEvent =
  | { type: 'mode'; mode: WtmMode }
  | { type: 'pick'; id: string }
  | { type: 'picked'; id: string; subject: string; html: string }
  | { type: 'pickFailed'; id: string }
  | { type: 'toggle'; id: string }
  | { type: 'aiLine'; id: string; text: string }
  | { type: 'editLine'; id: string; text: string }
  | { type: 'anotherLine'; id: string }
  | { type: 'preview'; id: string | null }
  | { type: 'sender'; address: string };

export const wtmChoicesStart: WtmChoices = {
  mode: 'write',
  templatesWanted: false,
  pick: { phase: 'none' },
  recipients: { excluded: new Set(), overrides: {}, lineIndex: {} },
  previewId: null,
  sender: null,
};

export function wtmChoicesReducer(s: WtmChoices, e: WtmChoiceEvent): WtmChoices {
  const r = s.recipients;
  switch (e.type) {
    case 'mode':
      return s.mode === e.mode ? s : { ...s, mode: e.mode, templatesWanted: s.templatesWanted || e.mode === 'template' };
    case 'pick':
      return { ...s, pick: e.id ? { phase: 'loading', id: e.id } : { phase: 'none' } };
    case 'picked':
      // Only the template still chosen; a later pick has its own answer coming.
      return s.pick.phase === 'loading' && s.pick.id === e.id ? { ...s, pick: { phase: 'ready', id: e.id, subject: e.subject, html: e.html } } : s;
    case 'pickFailed':
      return s.pick.phase === 'loading' && s.pick.id === e.id ? { ...s, pick: { phase: 'failed', id: e.id, error: 'Could not open that template.' } } : s;
    case 'toggle': {
      const excluded = new Set(r.excluded);
      if (excluded.has(e.id)) excluded.delete(e.id);
      else excluded.add(e.id);
      return { ...s, recipients: { ...r, excluded } };
    }
    case 'aiLine':
      // A line the user wrote stays theirs.
      return r.overrides[e.id]?.source === 'edited' ? s : { ...s, recipients: { ...r, overrides: { ...r.overrides, [e.id]: { text: e.text, source: 'ai' } } } };
    case 'editLine':
      return { ...s, recipients: { ...r, overrides: { ...r.overrides, [e.id]: { text: e.text, source: 'edited' } } } };
    case 'anotherLine': {
      const { [e.id]: _dropped, ...overrides } = r.overrides;
      return { ...s, recipients: { ...r, overrides, lineIndex: { ...r.lineIndex, [e.id]: (r.lineIndex[e.id] ?? 0) + 1 } } };
    }
    case 'preview':
      return s.previewId === e.id ? s : { ...s, previewId: e.id };
    case 'sender':
      return { ...s, sender: e.address };
  }
}

/** The template picked and read, or none while it loads or failed. */
export const readyTemplate = (pick: TemplatePick) => (pick.phase === 'ready' ? pick : null);
