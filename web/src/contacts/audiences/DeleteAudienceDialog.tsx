// Deletes an audience; its contacts stay in the workspace.
import { audiencesApi, type Audience } from '../../workspace';
import { ConfirmDialog } from '../ConfirmDialog';

export function DeleteAudienceDialog({ audience, onClose, onDeleted }: { audience: Audience; onClose: () => void; onDeleted: () => void }) {
  const n = audience.count;
  const count = n.toLocaleString('en-US');
  const fate = n === 0 ? 'It has no contacts.'
    : n === 1 ? `Its ${count} contact stays in your workspace and in any other audience it is in.`
    : `Its ${count} contacts stay in your workspace and in any other audience they are in.`;
  return (
    <ConfirmDialog title="Delete audience" width={440} testId="delete-audience-dialog" confirm="Delete audience" confirmTestId="audience-delete-confirm" danger icon="trash"
      note="Draft campaigns that send to it will need new recipients." failed="Could not delete the audience. Try again." onClose={onClose}
      run={async () => {
        await audiencesApi.remove(audience.id);
        onDeleted();
      }}>
      Delete <b>{audience.name}</b>? {fate}
    </ConfirmDialog>
  );
}
