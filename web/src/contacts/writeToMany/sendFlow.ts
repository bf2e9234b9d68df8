// Write to many's footer as one state: the send in its phases (ready → confirming → sending → sent |
// failed) and the save as template (naming → saving → saved | failed). A change of what would be
// sent (`changed`) voids what was said about the last send and save.
import type { PersonalisedSendResult } from '../../workspace';

export type SendPhase =
  | { phase: 'ready' }
  | { phase: 'confirming' }
  | { phase: 'sending' }
  | { phase: 'sent'; result: PersonalisedSendResult }
  | { phase: 'failed'; error: string };

export type SavePhase =
  | { phase: 'idle' }
  | { phase: 'naming'; name: string }
  | { phase: 'saving'; name: string }
  | { phase: 'saved'; id: string; published: boolean };

export interface SendFlow { send: SendPhase; save: SavePhase; error: string | null }

export type SendFlowEvent =
  | { type: 'changed' }
  | { type: 'confirm' }
  | { type: 'cancelConfirm' }
  | { type: 'sending' }
  | { type: 'sent'; result: PersonalisedSendResult }
  | { type: 'sendFailed'; error: string }
  | { type: 'name'; name: string }
  | { type: 'cancelName' }
  | { type: 'saving' }
  | { type: 'saved'; id: string; published: boolean }
  | { type: 'saveFailed'; error: string };

export const sendFlowStart: SendFlow = { send: { phase: 'ready' }, save: { phase: 'idle' }, error: null };

export function sendFlowReducer(s: SendFlow, e: SendFlowEvent): SendFlow {
  switch (e.type) {
    case 'changed':
      if (s.send.phase === 'sending' || s.save.phase === 'saving') return s;
      // Nothing to void: the same state, so typing draws nothing more.
      if (s.send.phase === 'ready' && s.save.phase !== 'saved' && s.error === null) return s;
      return { send: { phase: 'ready' }, save: s.save.phase === 'saved' ? { phase: 'idle' } : s.save, error: null };
    case 'confirm':
      return s.send.phase === 'ready' || s.send.phase === 'failed' ? { ...s, send: { phase: 'confirming' } } : s;
    case 'cancelConfirm':
      return s.send.phase === 'confirming' ? { ...s, send: { phase: 'ready' } } : s;
    case 'sending':
      return s.send.phase === 'confirming' ? { ...s, send: { phase: 'sending' }, error: null } : s;
    case 'sent':
      return { ...s, send: { phase: 'sent', result: e.result }, error: null };
    case 'sendFailed':
      return { ...s, send: { phase: 'failed', error: e.error }, error: e.error };
    case 'name':
      return s.save.phase === 'saving' ? s : { ...s, save: { phase: 'naming', name: e.name } };
    case 'cancelName':
      return s.save.phase === 'naming' ? { ...s, save: { phase: 'idle' } } : s;
    case 'saving':
      return s.save.phase === 'naming' ? { ...s, save: { phase: 'saving', name: s.save.name }, error: null } : s;
    case 'saved':
      return { ...s, save: { phase: 'saved', id: e.id, published: e.published } };
    case 'saveFailed':
      return { ...s, save: s.save.phase === 'saving' ? { phase: 'naming', name: s.save.name } : s.save, error: e.error };
  }
}
