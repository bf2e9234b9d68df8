// The dialogs of the company page: the editor (on the form or on Company AI), writing to a person,
// the offers drawer (whose changes reload the company) and the delete confirmation.
import { contactsRouter } from '../contactsRouter';
import { routes } from '../routes';
import { CompanyEditor } from './CompanyEditor';
import { companySlots, type CompanyCardProps } from './companySlots';
import { DeleteCompanyDialog } from './DeleteCompanyDialog';
import type { CompanyPageState } from './useCompanyPage';

export function CompanyDialogs({ page, cardProps }: { page: CompanyPageState; cardProps: CompanyCardProps }) {
  const { dialogs, close } = page;
  const { company, view, onCompany } = cardProps;
  const { compose: ComposeSlot, offers: OffersSlot } = companySlots;
  const toList = () => contactsRouter.navigate(routes.companies);
  const editor = dialogs.editor;
  return (
    <>
      {editor ? (
        <CompanyEditor key={editor.opening} company={company} open onClose={() => close('editor')}
          onSaved={(c) => { if (c) onCompany(c); close('editor'); }} onDeleted={toList}
          startPane={editor.pane} autoEnrich={!!editor.autoEnrich} lastRun={!!editor.lastRun} aiPrompt={editor.aiPrompt ?? null} startSection={editor.section ?? null}
          onEnriched={onCompany} onLogoChanged={onCompany} />
      ) : null}
      {ComposeSlot && dialogs.compose ? <ComposeSlot {...cardProps} personId={dialogs.compose.personId} onClose={() => close('compose')} /> : null}
      {OffersSlot && dialogs.offers ? <OffersSlot {...cardProps} mode={dialogs.offers} onClose={() => { close('offers'); page.reload(); }} /> : null}
      {dialogs.confirmDelete ? <DeleteCompanyDialog company={view} onClose={() => close('confirmDelete')} onDeleted={toList} /> : null}
    </>
  );
}
