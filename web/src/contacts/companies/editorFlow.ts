// The company editor's state: the form, the pane shown (the form or Company AI), the fields Company
// AI filled in, the errors the service sent back about the last save (the save itself is a write
// of its own; one that succeeds closes the drawer), and the delete confirmation. The drawer starts
// afresh by remounting, so nothing here clears itself on open.
import type { Company } from '../../workspace';
import { viewOf } from './companies';
import { applyPatch, formOf, saveInput, type CompanyForm, type RowLists } from './companyForm';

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
  /** What a save of the profile as last read would send: the form differs from it when it holds edits. */
  baseline: string;
}

const sent = (f: CompanyForm) => JSON.stringify(saveInput(f).body);

/** Whether the form holds edits not saved yet (typed, or filled in by Company AI). */
export const editorDirty = (s: EditorState): boolean => sent(s.form) !== s.baseline;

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
  return { form, pane, fromAi: new Set(), errors: {}, errorRows: noRows, sentRows: noRows, confirmDelete: false, baseline: sent(form) };
}

export function editorReducer(s: EditorState, e: EditorEvent): EditorState {
  switch (e.type) {
    case 'edit':
      return { ...s, form: e.change(s.form) };
    case 'pane':
      return { ...s, pane: e.pane };
    case 'save':
      return { ...s, errors: {}, sentRows: rowKeysOf(s.form) };
    case 'refused':
      return { ...s, errors: e.errors, errorRows: s.sentRows };
    case 'aiFields':
      return { ...s, form: applyPatch(s.form, e.patch), fromAi: new Set([...s.fromAi, ...Object.keys(e.patch)]) };
    case 'enriched': {
      // A finished run rebuilds the form from the saved profile and marks what it filled in.
      const result = viewOf(e.company).enrichResult;
      const filled = [...(result?.filled ?? []), ...((result?.social?.added ?? 0) > 0 ? ['socialLinks'] : [])];
      const form = formOf(e.company);
      return { ...s, form, errors: {}, fromAi: new Set(filled), baseline: sent(form) };
    }
    case 'confirmDelete':
      return { ...s, confirmDelete: e.open };
  }
}
