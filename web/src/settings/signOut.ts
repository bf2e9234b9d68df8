// Signing out of one address, and refreshing everything the screens read after a change of addresses.
import type { QueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { AccountView } from '../bridge/types';
import { appStore } from '../frame/appStore';
import { signOutQuestion } from './addresses';

export const refreshAll = (client: QueryClient) => void client.invalidateQueries();

/** Sign out of one address after the question that names its unsent mail. */
export async function signOutOne(account: AccountView, client: QueryClient): Promise<void> {
  const store = appStore.getState();
  try {
    const unsent = await engineApi.unsentFor(account.id);
    if (!(await confirmDialog(signOutQuestion(account.address, unsent), translate('action.signOut')))) return;
    await engineApi.signOut(account.id);
    if (appStore.getState().accountId === account.id) appStore.getState().setAccount(null);
    refreshAll(client);
  } catch (e) {
    store.setFlash(`!${errorText(e)}`);
  }
}
