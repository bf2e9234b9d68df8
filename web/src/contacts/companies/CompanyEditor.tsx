// The drawer in which a company profile is edited: every field, the logo (saved at once), the
// categories, social profiles, tech groups, signals, projects, talking points and custom fields,
// and deletion. Saving sends one PATCH of what the user changed; the service's field errors come
// back to the rows they name. The Company AI pane comes from `companySlots`; `useCompanyEditor` owns
// the form and the save.
import { Button, Drawer } from '../../ui';
import { companySlots } from './companySlots';
import { saveInput } from './companyForm';
import { DeleteCompanyDialog } from './DeleteCompanyDialog';
import { EditorForm } from './EditorForm';
import { useCompanyEditor, type CompanyEditorProps } from './useCompanyEditor';

export type { CompanyEditorProps } from './useCompanyEditor';
import styles from './CompanyEditor.module.css';

export function CompanyEditor(props: CompanyEditorProps) {
  const { company, open, onDeleted, autoEnrich, lastRun, aiPrompt, onLogoChanged } = props;
  const ed = useCompanyEditor(props);
  const { s, view, form, dispatch } = ed;
  const pane = s.pane;
  const AiPane = companySlots.aiPane;
  const title = (
    <span className={styles.title}>
      Edit {view.name}
      <Button variant="secondary" icon={pane === 'ai' ? 'pencil' : 'spark'} aria-pressed={pane === 'ai'}
        // Company AI fills the form in: not while the form's save is on its way, as the form takes no edits then.
        disabled={ed.saving} onClick={() => dispatch({ type: 'pane', pane: pane === 'ai' ? 'form' : 'ai' })} data-testid="company-ai-toggle">
        {pane === 'ai' ? 'Back to the form' : 'Company AI'}
      </Button>
    </span>
  );
  return (
    <Drawer open={open} onClose={ed.requestClose} title={title} width={860}>
      {ed.question}
      <div ref={ed.inside} className={styles.split} data-testid="company-edit-split" data-pane={pane}>
        <div className={styles.aiPane} hidden={pane !== 'ai'}>
          {AiPane ? (
            <AiPane company={company} draft={{ ...saveInput(form).body, categories: form.picks }} applyFields={ed.applyFields} prompt={aiPrompt} autoEnrich={autoEnrich} lastRun={lastRun}
              logoUrl={view.logo?.url ?? null} onEnriched={ed.enriched}
              applyLogo={ed.applyLogo} />
          ) : <p className={styles.hint}>Company AI is not available here yet.</p>}
        </div>
        <EditorForm ed={ed} company={company} hidden={pane !== 'form'} onCancel={ed.requestClose} onLogoChanged={onLogoChanged} />
      </div>
      {s.confirmDelete ? <DeleteCompanyDialog company={company} onClose={() => dispatch({ type: 'confirmDelete', open: false })} onDeleted={onDeleted} /> : null}
    </Drawer>
  );
}
