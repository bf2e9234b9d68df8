// The company page's state (the company itself is read through the query cache): which dialog is open
// over it (each opening of the editor numbered, so it remounts afresh), the header's actions
// running and the error the last one ended with.
import type { EditorOptions } from './companySlots';

export type OffersMode = 'manage' | 'add';

export interface ProfileState {
  editor: (EditorOptions & { pane: 'form' | 'ai'; opening: number }) | null;
  openings: number;
  compose: { personId: string | null } | null;
  offers: OffersMode | null;
  confirmDelete: boolean;
  enriching: boolean;
  reviewing: boolean;
  actionError: string | null;
}

export type ProfileEvent =
  | { type: 'openEditor'; options: EditorOptions }
  | { type: 'openCompose'; personId: string | null }
  | { type: 'openOffers'; mode: OffersMode }
  | { type: 'confirmDelete' }
  | { type: 'close'; dialog: 'editor' | 'compose' | 'offers' | 'confirmDelete' }
  | { type: 'start'; action: 'enriching' | 'reviewing' }
  | { type: 'ended'; action: 'enriching' | 'reviewing'; error?: string };

export const profileStart = (write: string | null): ProfileState => ({
  editor: null, openings: 0, compose: write ? { personId: write } : null, offers: null, confirmDelete: false, enriching: false, reviewing: false, actionError: null,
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
    case 'start':
      if (s[e.action]) return s;
      return { ...s, [e.action]: true, actionError: null };
    case 'ended':
      return { ...s, [e.action]: false, actionError: e.error ?? s.actionError };
  }
}
