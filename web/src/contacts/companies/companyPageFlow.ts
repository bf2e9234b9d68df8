// The company page's dialogs (the company itself is read through the query cache and its header's
// actions are writes of their own): which one is open over the page, each opening of the editor
// numbered, so it remounts afresh.
import type { EditorOptions } from './companySlots';

export type OffersMode = 'manage' | 'add';

export interface ProfileState {
  editor: (EditorOptions & { pane: 'form' | 'ai'; opening: number }) | null;
  openings: number;
  compose: { personId: string | null } | null;
  offers: OffersMode | null;
  confirmDelete: boolean;
}

export type ProfileDialog = 'editor' | 'compose' | 'offers' | 'confirmDelete';

export type ProfileEvent =
  | { type: 'openEditor'; options: EditorOptions }
  | { type: 'openCompose'; personId: string | null }
  | { type: 'openOffers'; mode: OffersMode }
  | { type: 'confirmDelete' }
  | { type: 'close'; dialog: ProfileDialog };

export const profileStart = (write: string | null): ProfileState => ({
  editor: null, openings: 0, compose: write ? { personId: write } : null, offers: null, confirmDelete: false,
});

export function profileReducer(s: ProfileState, e: ProfileEvent): ProfileState {
  switch (e.type) {
    case 'openEditor': {
      // The editor opens on Company AI when it is asked to run, replay or be prompted.
      const ai = !!(e.options.autoEnrich || e.options.lastRun || e.options.aiPrompt);
      const opening = s.openings + 1;
      return { ...s, openings: opening, editor: { ...e.options, pane: ai ? 'ai' : 'form', opening } };
    }
    case 'openCompose':
      return { ...s, compose: { personId: e.personId } };
    case 'openOffers':
      return { ...s, offers: e.mode };
    case 'confirmDelete':
      return { ...s, confirmDelete: true };
    case 'close':
      return e.dialog === 'confirmDelete' ? { ...s, confirmDelete: false } : { ...s, [e.dialog]: null };
  }
}

/** One header action as the page last ran it: when it was started and how it failed, if it did. */
export interface ActionRun { startedAt: number; error: unknown }

/**
 * The one line under the header: the failure of the action started last, so starting another
 * clears it. A start refused because a run is already going on (409) is no failure: the page reads
 * the company again instead.
 */
export function actionErrorText(runs: readonly ActionRun[], texts: (error: unknown) => string | null): string | null {
  const last = runs.filter((r) => r.startedAt > 0).sort((a, b) => b.startedAt - a.startedAt)[0];
  return last?.error ? texts(last.error) : null;
}
