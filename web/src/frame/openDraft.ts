// Entry points into compose: a new message (from the menus, the shortcuts and
// `mailto:` links), a draft resumed, and the replies.
import { engineApi } from '../bridge/engineApi';
import { appStore } from './appStore';
import { errorText } from '../bridge/errors';
import { translate } from '../catalog/catalog';
import type { Draft } from '../bridge/types';

export type ReplyMode = 'reply' | 'replyAll' | 'forward' | 'resend';

export type DraftFields = Partial<Pick<Draft, 'to' | 'cc' | 'bcc' | 'subject' | 'body'>>;

/** A new draft with these fields, stored, not shown yet; its id, or null after a flash of the failure. */
export async function makeNewDraft(fields?: DraftFields): Promise<string | null> {
  const store = appStore.getState();
  try {
    let draft = await engineApi.newDraft(store.accountId, 'new', null);
    if (fields) draft = await engineApi.saveDraft({ ...draft, ...fields });
    return draft.id;
  } catch (e) {
    store.setFlash(`!${errorText(e)}`);
    return null;
  }
}

/** Shows a stored new draft in the full form. */
export function showNewDraft(draftId: string): void {
  appStore.getState().set({ tab: 'mail', mode: 'compose', draftId, selectedId: null, flash: null });
}

export async function openNewDraft(fields?: DraftFields): Promise<string | null> {
  const id = await makeNewDraft(fields);
  if (id !== null) showNewDraft(id);
  return id;
}

/** A stored draft (a message id or a draft id) opened again in the full form. */
export async function resumeDraft(id: string): Promise<void> {
  const store = appStore.getState();
  try {
    const draft = await engineApi.continueDraft(id);
    store.set({ tab: 'mail', mode: 'compose', draftId: draft.id, selectedId: `draft:${draft.id}`, flash: null });
  } catch (e) {
    store.setFlash(`!${errorText(e)}`);
  }
}

export async function startReply(messageId: string, mode: ReplyMode): Promise<void> {
  const store = appStore.getState();
  try {
    const { row } = await engineApi.openMessage(messageId);
    if (mode === 'resend' && row.folder === 'drafts') return await resumeDraft(messageId);
    const draft = await engineApi.newDraft(null, mode, messageId);
    const inline = mode === 'reply' || mode === 'replyAll';
    const bounced = mode === 'resend' && row.status === 'bounced' ? translate('compose.bounceHint') : null;
    store.set(
      inline
        ? { mode: 'reply', draftId: draft.id, composeError: bounced }
        : { mode: 'compose', draftId: draft.id, selectedId: messageId, composeError: bounced },
    );
  } catch (e) {
    store.setFlash(`!${errorText(e)}`);
  }
}
