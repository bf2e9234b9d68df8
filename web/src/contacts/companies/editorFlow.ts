// The company editor's state: the form, the pane shown (the form or Company AI), the fields Company
// AI filled in, the errors the service sent back about the last save (the save itself is a write
// of its own; one that succeeds closes the drawer), and the delete confirmation. The drawer starts
// afresh by remounting, so nothing here clears itself on open.
//
// While a save is on its way the form takes no edits: its answer closes the drawer, and an edit
// made meanwhile would close with it unsaved.
import type { Company } from '../../workspace';
import { viewOf } from './companies';
import { applyPatch, changedInput, formOf, saveInput, type CompanyForm, type RowLists, type SaveBody } from './companyForm';

type RowKeys = Record<RowLists, number[]>;

export interface EditorState {
  form: CompanyForm;
  pane: 'form' | 'ai';
  fromAi: ReadonlySet<string>;
  errors: Record<string, string>;
  // The row keys of each list when the save was sent, so an error stays on its row when rows move.
  errorRows: RowKeys;
  sentRows: RowKeys;
  confirmDelete: boolean;
  /** The whole profile as last read, built as a save builds it: a save sends what differs from it. */
  opened: SaveBody;
  /** A save is on its way. */
  sending: boolean;
}

/** What a save would send now. */
export const editorChanges = (s: EditorState) => changedInput(s.opened, s.form);

/**
 * Whether the form holds edits not saved yet (typed, or filled in by Company AI); none while a
 * save is on its way, as what the form holds then is what is being saved.
 */
export const editorDirty = (s: EditorState): boolean => !s.sending && Object.keys(editorChanges(s).body).length > 0;

export type EditorEvent =
  | { type: 'edit'; change: (f: CompanyForm) => CompanyForm }
  | { type: 'pane'; pane: 'form' | 'ai' }
  | { type: 'save' }
  | { type: 'refused'; errors: Record<string, string> }
  | { type: 'aiFields'; patch: Record<string, unknown> }
  | { type: 'enriched'; company: Company }
  | { type: 'confirmDelete'; open: boolean };

const noRows: RowKeys = { tech: [], projects: [], customFields: [], socialLinks: [] };
const rowKeysOf = (f: CompanyForm): RowKeys => ({
  tech: f.tech.map((r) => r.key), projects: f.projects.map((r) => r.key), customFields: f.custom.map((r) => r.key), socialLinks: f.social.map((r) => r.key),
});

export function editorStart(company: Company, pane: 'form' | 'ai'): EditorState {
  const form = formOf(company);
  return { form, pane, fromAi: new Set(), errors: {}, errorRows: noRows, sentRows: noRows, confirmDelete: false, opened: saveInput(form).body, sending: false };
}

export function editorReducer(s: EditorState, e: EditorEvent): EditorState {
  switch (e.type) {
    case 'edit':
      return s.sending ? s : { ...s, form: e.change(s.form) };
    case 'pane':
      return { ...s, pane: e.pane };
    case 'save':
      return { ...s, errors: {}, sentRows: rowKeysOf(s.form), sending: true };
    case 'refused':
      return { ...s, errors: e.errors, errorRows: s.sentRows, sending: false };
    case 'aiFields':
      if (s.sending) return s;
      return { ...s, form: applyPatch(s.form, e.patch), fromAi: new Set([...s.fromAi, ...Object.keys(e.patch)]) };
    case 'enriched': {
      // A finished run rebuilds the form from the saved profile and marks what it filled in.
      const result = viewOf(e.company).enrichResult;
      const filled = [...(result?.filled ?? []), ...((result?.social?.added ?? 0) > 0 ? ['socialLinks'] : [])];
      const form = formOf(e.company);
      return { ...s, form, errors: {}, fromAi: new Set(filled), opened: saveInput(form).body };
    }
    case 'confirmDelete':
      return { ...s, confirmDelete: e.open };
  }
}
