// The cards and dialogs of the company page that Company AI, writing to a company, offers and
// people found fill in. The page renders each slot in its place when it is set and leaves it out
// otherwise; the editor hands its Company AI pane the same way.
import type { ComponentType } from 'react';
import type { Company } from '../../workspace';
import type { CompanyView } from './companies';

/** How the editor opens; `section` is the part of the form it opens at. */
export interface EditorOptions { autoEnrich?: boolean; lastRun?: boolean; aiPrompt?: string | null; section?: 'categories' }

/** What every card of the company page is given. */
export interface CompanyCardProps {
  company: Company;
  view: CompanyView;
  /** Why the user may not edit the company, or null. */
  editReason: string | null;
  /** Why the user may not add people to contacts, or null. */
  addPeopleReason: string | null;
  /** Replaces the page's company with an answered one. */
  onCompany: (company: Company) => void;
  /** Fetches the company again. */
  reload: () => void;
  offerId: string | null;
  onOfferChange: (offerId: string) => void;
  openEditor: (options: EditorOptions) => void;
  openCompose: (personId: string | null) => void;
  /** Opens the offers drawer; closing it reloads the company. */
  openOffers: (mode: 'manage' | 'add') => void;
}

export interface ComposeSlotProps extends CompanyCardProps { personId: string | null; onClose: () => void }
export interface OffersSlotProps extends CompanyCardProps { mode: 'manage' | 'add'; onClose: () => void }

/** What the editor hands its Company AI pane. */
export interface CompanyAiPaneProps {
  company: Company;
  draft: Record<string, unknown>;
  applyFields: (patch: Record<string, unknown>) => void;
  prompt: string | null;
  autoEnrich: boolean;
  lastRun: boolean;
  logoUrl: string | null;
  applyLogo: (url: string) => Promise<void>;
  onEnriched: (company: Company) => void;
}

export interface CompanySlots {
  /** Main column, after the categories card. */
  social: ComponentType<CompanyCardProps> | null;
  /** Side column, after the key contact card. */
  peopleFound: ComponentType<CompanyCardProps> | null;
  /** Side column, after the people card. */
  pitch: ComponentType<CompanyCardProps> | null;
  compose: ComponentType<ComposeSlotProps> | null;
  offers: ComponentType<OffersSlotProps> | null;
  aiPane: ComponentType<CompanyAiPaneProps> | null;
}

export const companySlots: CompanySlots = {
  social: null,
  peopleFound: null,
  pitch: null,
  compose: null,
  offers: null,
  aiPane: null,
};
