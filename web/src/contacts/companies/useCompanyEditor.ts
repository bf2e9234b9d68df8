// The company editor's container: the form made from the company, the one save of what the user
// changed (its field errors filed under the rows they name), what Company AI fills in or saves,
// the question before edits are thrown away, and the drawer's focus.
import { useEffect, useReducer, useRef } from 'react';
import { useApp } from '../../frame/appStore';
import { ApiError, companiesApi, useWrite, writeErrorText, type Company } from '../../workspace';
import { useDiscardGuard } from '../../ui';
import { useModalDrawer } from '../useModalDrawer';
import { routes } from '../routes';
import { viewOf } from './companies';
import { fieldErrors, isPlacedPath, rowError, type CompanyForm, type RowLists, type SaveInput } from './companyForm';
import { editorChanges, editorDirty, editorReducer, editorStart } from './editorFlow';

export interface CompanyEditorProps {
  company: Company;
  open: boolean;
  onClose: () => void;
  /** The saved company, or null when it was saved but the answer does not read. */
  onSaved: (company: Company | null) => void;
  onDeleted: () => void;
  startPane: 'form' | 'ai';
  autoEnrich: boolean;
  lastRun: boolean;
  onEnriched: (company: Company) => void;
  aiPrompt: string | null;
  onLogoChanged: (company: Company) => void;
  /** The part of the form to open at, scrolled to with its first control focused. */
  startSection?: 'categories' | null;
}

export function useCompanyEditor(props: CompanyEditorProps) {
  const { company, open, onClose, onSaved, onEnriched, onLogoChanged, startPane, startSection } = props;
  const accountId = useApp((s) => s.accountId);
  // Built from the company once per mount: the page remounts the drawer (its `key`) each time it
  // opens, and later answers of the page leave the form alone.
  const [s, dispatch] = useReducer(editorReducer, undefined, () => editorStart(company, startPane));
  const { form, errors, errorRows } = s;
  const view = viewOf(company);
  const edit = (change: (f: CompanyForm) => CompanyForm) => dispatch({ type: 'edit', change });

  const save = useWrite(({ body }: SaveInput) => companiesApi.update(company.id, body), {
    // Saved although the answer does not read: the page reads the company again.
    invalidates: (_v, { answer }) => (answer ? [] : [['wsCompany', accountId, company.id]]),
    onDone: ({ answer }) => onSaved(answer),
    onFailed: (e, { rows }) => {
      const found = e instanceof ApiError && e.status === 400 ? fieldErrors((e.body as { message?: unknown } | undefined)?.message, rows) : {};
      if (Object.keys(found).length === 0) found[''] = writeErrorText(e, 'Could not save the profile. Try again.');
      dispatch({ type: 'refused', errors: found });
    },
    leftBehind: () => ({ what: `${view.name}’s profile`, back: routes.company(company.id) }),
    failedText: 'Could not save the profile.',
  });
  // A logo Company AI found, saved at once; one saved with an answer that does not read is read again with the company.
  const logo = useWrite((url: string) => companiesApi.setLogoUrl(company.id, url), {
    invalidates: (_v, { answer }) => (answer ? [] : [['wsCompany', accountId, company.id]]),
    onDone: ({ answer }) => {
      if (answer) onLogoChanged(answer);
    },
    leftBehind: () => ({ what: `${view.name}’s logo`, back: routes.company(company.id) }),
    failedText: 'Couldn’t use that logo.',
  });
  const submit = () => {
    if (s.sending || save.isPending) return;
    const changes = editorChanges(s);
    // Nothing to save: Save closes the drawer as Cancel would, without a write.
    if (Object.keys(changes.body).length === 0) return onClose();
    dispatch({ type: 'save' });
    save.mutate(changes);
  };

  const { requestClose, question } = useDiscardGuard(editorDirty(s), onClose, `${view.name}’s profile`);
  // Escape asks as ✕ and a click beside the drawer do; focus stays inside while it is open.
  const inside = useRef<HTMLDivElement>(null);
  useModalDrawer(inside, open, requestClose, `Edit ${view.name}`);
  const categories = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (startSection !== 'categories') return;
    categories.current?.scrollIntoView({ block: 'start' });
    categories.current?.querySelector<HTMLElement>('button, input')?.focus({ preventScroll: true });
  }, [startSection]);

  return {
    s, view, form, edit, dispatch, inside, categories, requestClose, question,
    // The form's own flag, set in the same event as the save: a key pressed right after finds it locked.
    saving: s.sending, submit,
    err: (path: string) => errors[path] ?? null,
    errorForRow: (list: RowLists, key: number) => {
      const at = errorRows[list].indexOf(key);
      return at < 0 ? null : rowError(errors, list, at);
    },
    general: Object.entries(errors).filter(([path]) => !isPlacedPath(path)).map(([, t]) => t),
    applyFields: (patch: Record<string, unknown>) => dispatch({ type: 'aiFields', patch }),
    applyLogo: async (url: string) => {
      await logo.mutateAsync(url);
    },
    enriched: (c: Company) => {
      dispatch({ type: 'enriched', company: c });
      onEnriched(c);
    },
  };
}

export type CompanyEditorState = ReturnType<typeof useCompanyEditor>;
