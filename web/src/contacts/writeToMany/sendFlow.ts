// Write to many's footer as one state beside its two writes (the send and the save as template,
// each a mutation of their own): whether the send is being confirmed, and the name form of the save.
// The writes themselves, and what was said about them, live in their mutations.
import { workspaceTemplatesApi, acceptedWrite } from '../../workspace';
import { bodyToBlocks } from '../../workspace/mergeFields';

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

export interface SavedTemplate { id: string; published: boolean }

/**
 * Saves the text as a template and publishes it. A template the service made although its answer
 * does not read is made: it is published by the id the answer still named, and without one it is
 * said to be a draft, never offered to be made again.
 */
export async function saveAsTemplate(t: { name: string; subject: string; body: string }): Promise<SavedTemplate> {
  const content = { name: t.name, subject: t.subject.replace(/\s+/g, ' ').trim(), blocks: bodyToBlocks(t.body) };
  let id: string | null;
  try {
    id = (await workspaceTemplatesApi.create(content)).id;
  } catch (error) {
    const written = acceptedWrite(error);
    if (!written) throw error;
    id = written.id;
  }
  if (id === null) return { id: '', published: false };
  const published = await workspaceTemplatesApi.publish(id).then(() => true, () => false);
  return { id, published };
}
