// Entry points into compose: a new message and the replies.
import { engineApi } from '../bridge/engineApi';
import { appStore } from '../bridge/appStore';
import { errorText } from '../bridge/errors';

export async function openNewDraft(fields?: { to?: string[]; cc?: string[]; bcc?: string[]; subject?: string; body?: string }): Promise<void> {
  const store = appStore.getState();
  try {
    let draft = await engineApi.newDraft(store.accountId, 'new', null);
    if (fields) draft = await engineApi.saveDraft({ ...draft, ...fields });
    store.set({ mode: 'compose', draftId: String(draft.id), selectedId: null, composeError: null });
  } catch (e) {
    store.setFlash(`!${errorText(e)}`);
  }
}

export async function startReply(sourceId: string, mode: 'reply' | 'replyAll' | 'forward'): Promise<void> {
  const store = appStore.getState();
  try {
    const draft = await engineApi.newDraft(store.accountId, mode, sourceId);
    store.set({ mode: mode === 'forward' ? 'compose' : 'reply', draftId: String(draft.id), composeError: null });
  } catch (e) {
    store.setFlash(`!${errorText(e)}`);
  }
}
