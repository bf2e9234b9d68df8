// Write to many's container: it holds what the user chose (writing or a template, who is left out,
// each person's line, the person previewed, the sender) and puts together the hooks that each own
// one part: the layout, the sender and postal address, the text, the templates, who it goes to, the
// opening lines written by AI, and the send and the save as template. The dialog hands each of its
// parts the few values it draws.
import { useCallback, useReducer } from 'react';
import { useApp } from '../../frame/appStore';
import type { Selection } from '../../workspace';
import { usePermissionReason, useWorkspaceUser } from '../workspaceUser';
import { useWtmAddressing } from './useWtmAddressing';
import { useWtmDraft } from './useWtmDraft';
import { useWtmLayout } from './useWtmLayout';
import { useWtmOpeningLines } from './useWtmOpeningLines';
import { useWtmRecipients } from './useWtmRecipients';
import { useWtmSend } from './useWtmSend';
import { useWtmTemplates } from './useWtmTemplates';
import { readyTemplate, wtmChoicesReducer, wtmChoicesStart } from './wtmChoices';
import { saveBlockedReason, sendBlockedReason } from './writeToMany';

export function useWriteToMany(open: boolean, selection: Selection) {
  const accountId = useApp((s) => s.accountId);
  const user = useWorkspaceUser();
  const sendPermission = usePermissionReason('send:email', 'send email');
  const templatePermission = usePermissionReason('manage:templates', 'save a template');
  const layout = useWtmLayout();

  const [chosen, choose] = useReducer(wtmChoicesReducer, wtmChoicesStart);
  const { mode, templatesWanted, pick, previewId, recipients: choices } = chosen;
  const template = readyTemplate(pick);

  const addressing = useWtmAddressing(open, accountId, user, chosen.sender);
  const draft = useWtmDraft(mode, template, user?.name, addressing.workspaceName);
  const { shape, store } = draft;
  const recipients = useWtmRecipients(open, accountId, selection, choices, previewId, shape.needed);
  const templates = useWtmTemplates(open, accountId, templatesWanted, pick, choose, store);
  const lines = useWtmOpeningLines(open, shape.usesLine, recipients.people, choices, choose);

  const blocked = sendBlockedReason({
    permission: sendPermission,
    readError: addressing.readError,
    recipientsLoaded: recipients.loaded,
    mailboxesLoaded: addressing.mailboxesLoaded,
    canSendCount: addressing.canSend.length,
    workspaceLoaded: addressing.workspaceLoaded,
    postalAddress: addressing.postalAddress,
    mode,
    templateChosen: template !== null,
    written: shape.written,
    unknown: shape.unknown,
    ready: recipients.counts.ready,
    writingLines: lines.writing !== null,
    sender: addressing.sender,
  });
  const send = useWtmSend({
    accountId, selection, store, mode, template, sender: addressing.sender, people: recipients.people, choices, ready: recipients.counts.ready,
    blocked, saveBlocked: saveBlockedReason(templatePermission, mode, shape.written, shape.unknown),
  });

  const { take } = draft;
  const { backToPreview } = layout;
  const useDraft = useCallback((d: { subject: string; body: string }) => {
    choose({ type: 'mode', mode: 'write' });
    take(d);
    backToPreview();
  }, [take, backToPreview]);

  return {
    layout, addressing, draft, recipients, templates, lines, send, mode, template,
    useDraft,
    /** Closing would lose an edited subject or body or the AI chat; after a send nothing is lost. */
    unsaved: () => send.result === null && draft.edited(),
    chooseSender: useCallback((address: string) => choose({ type: 'sender', address }), []),
    showPerson: useCallback((id: string | null) => choose({ type: 'preview', id }), []),
    toggle: useCallback((id: string) => choose({ type: 'toggle', id }), []),
    editLine: useCallback((id: string, text: string) => choose({ type: 'editLine', id, text }), []),
    anotherLine: useCallback((id: string) => choose({ type: 'anotherLine', id }), []),
  };
}
