// The People found card's state: the audience chosen to add people to (the audiences themselves
// are read through the query cache), what was said about each person added, and how many Add all
// skipped for want of an email. The action running and its error belong to the card's write.
import type { AddOutcome } from './cards';

export interface PeopleFoundState {
  audienceId: string;
  outcomes: Readonly<Record<string, AddOutcome>>;
  skipped: number | null;
}

export type PeopleFoundEvent =
  | { type: 'audience'; id: string }
  | { type: 'done'; added: AddOutcome[]; skipped?: number };

export const peopleFoundStart: PeopleFoundState = { audienceId: '', outcomes: {}, skipped: null };

export function peopleFoundReducer(s: PeopleFoundState, e: PeopleFoundEvent): PeopleFoundState {
  switch (e.type) {
    case 'audience':
      return { ...s, audienceId: e.id };
    case 'done':
      return { ...s, outcomes: { ...s.outcomes, ...Object.fromEntries(e.added.map((a) => [a.personId, a])) }, skipped: e.skipped ?? s.skipped };
  }
}
