// What the Files tab does with a file: save, open or reveal it through the
// shell, and open the message it came with in the Mail tab.
import { translate } from '../catalog/catalog';
import { engineApi, openFile, revealFile, saveFile } from '../bridge/engineApi';
import { errorText, isCoreError } from '../bridge/errors';
import type { FileRow } from '../bridge/filesTypes';
import { appStore } from '../frame/appStore';
import { messageFolder } from './display';
import { filesStore } from './store';

export type FileAction = 'save' | 'open' | 'reveal';

const flash = (text: string) => filesStore.getState().set({ flash: text });

export async function runFileAction(action: FileAction, accountId: string, row: FileRow): Promise<void> {
  try {
    if (action === 'save') {
      if ((await saveFile(accountId, row.id, row.filename)) === true) flash(translate('files.saved', { name: row.filename }));
    } else if (action === 'open') {
      await openFile(accountId, row.id, row.filename);
    } else {
      await revealFile(accountId, row.id, row.filename);
    }
  } catch (e) {
    flash(`!${action === 'save' ? translate('files.saveFailed', { name: row.filename, reason: errorText(e) }) : errorText(e)}`);
  }
}

export async function openFileMessage(accountId: string, row: FileRow): Promise<void> {
  const folder = messageFolder(row);
  try {
    await engineApi.openMessage(row.message.id);
  } catch (e) {
    const text = isCoreError(e) && e.code === 'not_found'
      ? translate('files.messageNotHere', { folder: translate(`folder.${folder}`) || folder })
      : errorText(e);
    flash(`!${text}`);
    return;
  }
  appStore.getState().set({
    tab: 'mail', accountId, folder, filter: 'all', label: null, sandboxId: null, query: '',
    selectedId: row.message.id, mode: 'read', draftId: null, flash: null, checked: [],
  });
}
