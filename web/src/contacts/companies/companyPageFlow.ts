// The company page's state. The load: loading → ready | failed, where a company answered by an
// action replaces the loaded one and a reload asks again. The profile shown: which dialog is open
// over it (each opening of the editor numbered, so it remounts afresh), the header's actions
// running and the error the last one ended with.
import type { Company } from '../../workspace';
import type { EditorOptions } from './companySlots';

export type CompanyLoad = { reloads: number } & (
  | { phase: 'loading' }
  | { phase: 'ready'; company: Company }
  | { phase: 'failed'; error: { notFound: boolean; message: string; cause: unknown } }
);

export type CompanyLoadEvent =
  | { type: 'loaded'; company: Company }
  | { type: 'failed'; notFound: boolean; message: string; cause: unknown }
  | { type: 'reload' };

export const companyLoadStart: CompanyLoad = { phase: 'loading', reloads: 0 };

export function companyLoadReducer(s: CompanyLoad, e: CompanyLoadEvent): CompanyLoad {
  switch (e.type) {
    case 'loaded':
      return { reloads: s.reloads, phase: 'ready', company: e.company };
    case 'failed':
      return { reloads: s.reloads, phase: 'failed', error: { notFound: e.notFound, message: e.message, cause: e.cause } };
    case 'reload':
      // The page shown stays until the next answer replaces it.
      return { ...s, reloads: s.reloads + 1 };
  }
}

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
