// Leaves compose for the reading pane, with an optional flash.
import { appStore } from '../frame/appStore';

export function closeCompose(flash: string | null) {
  appStore.getState().set({ mode: 'read', draftId: null, selectedId: null, flash });
}
