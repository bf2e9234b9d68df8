// The state of an AI chat beside a page: the turns so far, the message being typed, the assistant
// the user chose (none: the automatic one), which popover is open, and the phase (idle → sending
// with the steps of the turn in progress → idle). The turn that ends a send takes the steps the
// service or the bridge reported on the way.
import type { AiSelection, AiStep, LiveProgress } from './aiDeps';

export interface ChatTurnBase { role: 'user' | 'assistant' | 'error'; text: string; steps?: AiStep[] }

export interface ChatState<T extends ChatTurnBase, P extends string> {
  phase: 'idle' | 'sending';
  live: LiveProgress;
  turns: T[];
  input: string;
  chosen: AiSelection | null;
  popover: P | null;
}

export type ChatEvent<T extends ChatTurnBase, P extends string> =
  | { type: 'typed'; text: string }
  | { type: 'prompt'; text: string }
  | { type: 'choose'; selection: AiSelection }
  | { type: 'popover'; popover: P | null }
  | { type: 'asked'; turn: T; clearInput: boolean }
  | { type: 'progress'; update: (live: LiveProgress) => LiveProgress }
  | { type: 'finished'; turn: T }
  | { type: 'note'; turn: T }
  | { type: 'change'; index: number; change: Partial<T> };

const noProgress: LiveProgress = { steps: [], chars: 0 };

export const chatStart = <T extends ChatTurnBase, P extends string>(turns: T[] = [], input = ''): ChatState<T, P> => ({
  phase: 'idle', live: noProgress, turns, input, chosen: null, popover: null,
});

export function chatReducer<T extends ChatTurnBase, P extends string>(s: ChatState<T, P>, e: ChatEvent<T, P>): ChatState<T, P> {
  switch (e.type) {
    case 'typed':
      return { ...s, input: e.text };
    case 'prompt':
      return { ...s, input: e.text, popover: null };
    case 'choose':
      return { ...s, chosen: e.selection, popover: null };
    case 'popover':
      return { ...s, popover: e.popover };
    case 'asked':
      if (s.phase === 'sending') return s;
      return { ...s, phase: 'sending', live: noProgress, turns: [...s.turns, e.turn], input: e.clearInput ? '' : s.input };
    case 'progress':
      return s.phase === 'sending' ? { ...s, live: e.update(s.live) } : s;
    case 'finished':
      return { ...s, phase: 'idle', live: noProgress, turns: [...s.turns, { ...e.turn, steps: s.live.steps }] };
    case 'note':
      return { ...s, turns: [...s.turns, e.turn] };
    case 'change':
      return { ...s, turns: s.turns.map((t, i) => (i === e.index ? { ...t, ...e.change } : t)) };
  }
}
