// Write to many's footer as one state beside its two writes (the send and the save as template,
// each a mutation of their own): whether the send is being confirmed, and the name form of the save.
// The writes themselves, and what was said about them, live in their mutations.
import type { TemplateText } from '../../workspace';

export interface SendFlow {
  confirming: boolean;
  /** The name being typed for a new template; null while the form is shut. */
  name: string | null;
}

export type SendFlowEvent =
  | { type: 'changed' }
  | { type: 'confirm' }
  | { type: 'cancelConfirm' }
  | { type: 'sending' }
  | { type: 'name'; name: string }
  | { type: 'cancelName' }
  | { type: 'saved' };

export const sendFlowStart: SendFlow = { confirming: false, name: null };

export function sendFlowReducer(s: SendFlow, e: SendFlowEvent): SendFlow {
  switch (e.type) {
    case 'changed':
    case 'cancelConfirm':
    case 'sending':
      // Nothing to end: the same state, so typing draws nothing more.
      return s.confirming ? { ...s, confirming: false } : s;
    case 'confirm':
      return s.confirming ? s : { ...s, confirming: true };
    case 'name':
      return { ...s, name: e.name };
    case 'cancelName':
    case 'saved':
      return s.name === null ? s : { ...s, name: null };
  }
}

/** The text as Write to many saves it as a template: the name as typed, cut to 120, and the subject's spaces tidied. */
export function templateText(t: TemplateText): TemplateText {
  return { name: t.name.trim().slice(0, 120), subject: t.subject.replace(/\s+/g, ' ').trim(), body: t.body };
}
