// The dialogs the people list opens, one at a time: writing to many, adding, importing and deleting
// contacts, making, renaming and deleting an audience, and adding the selected to one or taking
// them out. Each says what it did through `say` and sends the list where the result is.
import type { Audience, Selection } from '../../workspace';
import { AudienceEditor, AudiencePicker, DeleteAudienceDialog } from '../audiences';
import { ImportContactsDialog, importFlash } from '../importBackup';
import { WriteToManyDialog } from '../writeToMany';
import { AddContactDialog } from './AddContactDialog';
import { DeleteContactsDialog } from './DeleteContactsDialog';
import { deletedFlash } from './people';

export type PeopleDialog =
  | { kind: 'writeToMany'; selection: Selection; title: string }
  | { kind: 'add' }
  | { kind: 'import' }
  | { kind: 'delete'; ids: string[]; name?: string | null }
  | { kind: 'audience'; audience: Audience | null }
  | { kind: 'deleteAudience'; audience: Audience }
  | { kind: 'pick'; mode: 'add' | 'remove' }
  | null;

export interface PeopleDialogsProps {
  dialog: PeopleDialog;
  audiences: Audience[];
  /** The audience shown, and its page. */
  audience: string | null;
  page: number;
  selected: ReadonlySet<string>;
  setDialog: (next: PeopleDialog) => void;
  /** Shows that audience's page afresh, the selection cleared. */
  go: (audience: string | null, page: number) => void;
  say: (text: string) => void;
  closeDrawer: () => void;
  refresh: () => void;
}

export function PeopleDialogs({ dialog, audiences, audience, page, selected, setDialog, go, say, closeDrawer, refresh }: PeopleDialogsProps) {
  const close = () => setDialog(null);
  switch (dialog?.kind) {
    case undefined:
      return null;
    case 'writeToMany':
      return <WriteToManyDialog open onClose={close} selection={dialog.selection} title={dialog.title} />;
    case 'add':
      return (
        <AddContactDialog audiences={audiences} chosen={audience} onClose={close}
          onNewAudience={() => setDialog({ kind: 'audience', audience: null })}
          onAdded={(flashText, inChosen) => {
            close();
            go(inChosen ? audience : null, 1);
            say(flashText);
          }} />
      );
    case 'import':
      return (
        <ImportContactsDialog audiences={audiences} onClose={close} onResult={(r) => {
          go(audience, 1);
          refresh();
          say(r ? importFlash(r) : 'Imported the file.');
        }} />
      );
    case 'delete':
      return (
        <DeleteContactsDialog ids={dialog.ids} name={dialog.name} onClose={close} onDeleted={(n) => {
          close();
          closeDrawer();
          go(audience, 1);
          say(deletedFlash(n));
        }} />
      );
    case 'audience':
      return (
        <AudienceEditor audience={dialog.audience} existing={audiences.length} onClose={close} onSaved={(saved, created) => {
          close();
          if (created) {
            go(saved.id, 1);
            say(`Created ${saved.name}. Select contacts and choose "Add to audience…" to fill it.`);
          } else {
            go(audience, page);
            say(`Saved ${saved.name}.`);
          }
        }} />
      );
    case 'deleteAudience':
      return (
        <DeleteAudienceDialog audience={dialog.audience} onClose={close} onDeleted={() => {
          close();
          go(audience === dialog.audience.id ? null : audience, 1);
          say(`Deleted ${dialog.audience.name}. Its contacts were kept.`);
        }} />
      );
    case 'pick':
      return (
        <AudiencePicker mode={dialog.mode} contactIds={[...selected]} audiences={audiences} onClose={close} onDone={(text) => {
          close();
          go(audience, page);
          say(text);
        }} />
      );
  }
}
