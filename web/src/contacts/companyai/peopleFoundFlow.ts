// The People found card's state: the audience chosen to add people to (the audiences themselves
// are read through the query cache), what was said about each person added, how many Add all
// skipped for want of an email, and the phase (idle, or running one action: adding a person,
// dismissing one, or adding everyone) with the error the last action ended with. One action runs
// at a time.
import type { AddOutcome } from './cards';

export interface PeopleFoundState {
  audienceId: string;
  // The action running: a person's id (Add), `d:` and the id (Dismiss), or "all".
  busy: string | null;
  error: string | null;
  outcomes: Readonly<Record<string, AddOutcome>>;
  skipped: number | null;
}

export type PeopleFoundEvent =
  | { type: 'audience'; id: string }
  | { type: 'start'; action: string }
  | { type: 'done'; added: AddOutcome[]; skipped?: number }
  | { type: 'failed'; error: string };

export const peopleFoundStart: PeopleFoundState = { audienceId: '', busy: null, error: null, outcomes: {}, skipped: null };

export function peopleFoundReducer(s: PeopleFoundState, e: PeopleFoundEvent): PeopleFoundState {
  switch (e.type) {
    case 'audience':
      return { ...s, audienceId: e.id };
    case 'start':
      return s.busy ? s : { ...s, busy: e.action, error: null };
    case 'done':
      return {
        ...s, busy: null, outcomes: { ...s.outcomes, ...Object.fromEntries(e.added.map((a) => [a.personId, a])) }, skipped: e.skipped ?? s.skipped,
      };
    case 'failed':
      return { ...s, busy: null, error: e.error };
  }
}
