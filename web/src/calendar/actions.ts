// What chips, rows and the reading dialog do beyond the calendar's own store.
import { appStore } from '../frame/appStore';
import { folders } from '../mail';
import { startReply } from '../frame/openDraft';
import { calendarStore } from './calendarStore';
import type { CalendarItem } from './items';

/** A chip opens its day's panel with the message marked, and the message in the reading dialog. */
export function openChip(item: CalendarItem): void {
  const store = calendarStore.getState();
  store.openDayPanel(item.day, item.row.id);
  store.read(item.row.id);
}

/** Closes the reading dialog and shows the message in the Mail tab, in its own folder when the folder table knows it. */
export function leaveForMail(id: string, folder: string | undefined): void {
  calendarStore.getState().read(null);
  appStore.getState().set({
    tab: 'mail',
    folder: folder && folders.some((f) => f.id === folder) ? folder : 'inbox',
    filter: 'all',
    label: null,
    sandboxId: null,
    query: '',
    selectedId: id,
    mode: 'read',
    draftId: null,
    flash: null,
    checked: [],
  });
}

export function replyInMail(id: string, folder: string | undefined, mode: 'reply' | 'forward'): void {
  leaveForMail(id, folder);
  void startReply(id, mode);
}
