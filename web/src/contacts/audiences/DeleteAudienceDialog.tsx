// Deletes an audience; its contacts stay in the workspace.
import { audiencesApi, useWrite, type Audience } from '../../workspace';
import { ConfirmDialog } from '../ConfirmDialog';
import { routes } from '../routes';

export function DeleteAudienceDialog({ audience, onClose, onDeleted }: { audience: Audience; onClose: () => void; onDeleted: () => void }) {
  const removing = useWrite(() => audiencesApi.remove(audience.id), {
    onDone: () => onDeleted(),
    leftBehind: () => ({ what: `the deletion of the audience ${audience.name}`, back: routes.people }),
    failedText: 'Could not delete the audience.',
  });
  const n = audience.count;
  const count = n.toLocaleString('en-US');
  const fate = n === 0 ? 'It has no contacts.'
    : n === 1 ? `Its ${count} contact stays in your workspace and in any other audience it is in.`
    : `Its ${count} contacts stay in your workspace and in any other audience they are in.`;
  return (
    <ConfirmDialog title="Delete audience" width={440} testId="delete-audience-dialog" confirm="Delete audience" confirmTestId="audience-delete-confirm" danger icon="trash"
      note="Draft campaigns that send to it will need new recipients." failed="Could not delete the audience. Try again." onClose={onClose}
      removing={removing}>
      Delete <b>{audience.name}</b>? {fate}
    </ConfirmDialog>
  );
}
