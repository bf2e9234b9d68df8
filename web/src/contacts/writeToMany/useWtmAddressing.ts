// Who Write to many is sent as, and from where: the sending addresses, the workspace (its name for
// the greeting, its postal address for every copy) and the engine's accounts for the name shown.
// A failed read stays an error: "no sender" and the postal-address check speak only of what was read.
import { useQuery } from '@tanstack/react-query';
import { engineApi } from '../../bridge/engineApi';
import { writeErrorText, workspaceQueries, type WorkspaceMailbox, type WorkspaceUser } from '../../workspace';
import { chooseSender, senderName } from './writeToMany';

export interface WtmAddressing {
  canSend: WorkspaceMailbox[];
  mailboxesLoaded: boolean;
  /** Why the sending addresses could not be read, or null. */
  mailboxesError: string | null;
  sender: string | null;
  sentAs: string | null;
  noSender: boolean;
  noPostalAddress: boolean;
  /** Why the workspace could not be read, so its postal address is not known, or null. */
  workspaceError: string | null;
  workspaceName: string | undefined;
  workspaceLoaded: boolean;
  postalAddress: string | null | undefined;
  /** What keeps a send back because a read failed, or null. */
  readError: string | null;
}

export function useWtmAddressing(open: boolean, accountId: string | null, user: WorkspaceUser | null, chosen: string | null): WtmAddressing {
  const mailboxes = useQuery({ ...workspaceQueries.mailboxes(accountId), enabled: open });
  const workspace = useQuery({ ...workspaceQueries.workspace(accountId), enabled: open });
  const accounts = useQuery({ queryKey: ['accounts'], queryFn: engineApi.accounts, enabled: open });
  const canSend = (mailboxes.data ?? []).filter((m) => !m.archived && m.canSend);
  const sender = chooseSender(mailboxes.data ?? null, chosen, user?.email ?? null);
  const mailboxesError = mailboxes.error ? writeErrorText(mailboxes.error, 'Could not load your addresses.') : null;
  return {
    canSend,
    mailboxesLoaded: mailboxes.data !== undefined,
    mailboxesError,
    sender,
    sentAs: senderName(sender, accounts.data ?? [], user),
    noSender: mailboxes.data !== undefined && canSend.length === 0,
    noPostalAddress: !!workspace.data && !workspace.data.postalAddress?.trim(),
    workspaceError: workspace.error ? writeErrorText(workspace.error, 'Could not read the workspace.') : null,
    workspaceName: workspace.data?.name,
    workspaceLoaded: workspace.data !== undefined,
    postalAddress: workspace.data?.postalAddress,
    readError: mailboxesError ?? (workspace.error ? 'The workspace could not be read, so its postal address could not be checked.' : null),
  };
}
