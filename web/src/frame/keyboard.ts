// The window-wide key handler of the main frame.
import { appStore } from './appStore';
import type { Desk } from './desk';
import type { ListActions } from './events';
import { findShortcut, folderOf, PrefixState, tabKeys } from './shortcuts';
import { frameHome } from './focusKeeper';
import { holdTypeAhead } from './typeAhead';

function editing(target: EventTarget | null): target is HTMLElement {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement ||
    (target instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit'].includes(target.type));
}

export interface KeyHandlers {
  desk: Desk;
  actions: ListActions;
  focusSearch: () => void;
  newMessage: () => void;
}

export function installKeyboard(h: KeyHandlers, prefix = new PrefixState()): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented) return;
    const command = h.desk === 'mac' ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
    const tabKey = command && !e.altKey && !e.shiftKey && e.key in tabKeys;
    // A select keeps its letters (they pick an option) but has no use for the
    // tab keys: left to it, they did nothing while a select had the focus, as
    // it does after Escape closes its menu.
    if (editing(e.target) && !(tabKey && e.target instanceof HTMLSelectElement)) {
      // In a dialog, Escape is the dialog's own: it closes and gives focus back to its opener.
      if (e.key === 'Escape' && !(e.target as HTMLElement).closest?.('[role="dialog"]')) {
        // Out of the field so that letters act as shortcuts again, onto the
        // pane's current row rather than <body> (where the next Tab would
        // start again at the top of the window).
        (e.target as HTMLElement).blur();
        frameHome()?.focus();
      }
      return;
    }
    const store = appStore.getState();
    if (tabKey) {
      e.preventDefault();
      const tab = tabKeys[e.key];
      store.set({ tab });
      // Chosen by its key with nothing focused (the window just shown, or its tab chosen again), the
      // tab takes the focus, so the next key acts in it rather than on <body>; with the focus on the
      // tab bar, it moves to the tab now shown, the bar's one Tab stop.
      // Only while the focus is still where the key found it: a click or a key before the next frame
      // has the last word (moved after it, the focus would be taken back from where it was put).
      const active = document.activeElement;
      const moveFocus = (to: () => HTMLElement | null | undefined) =>
        requestAnimationFrame(() => {
          if (document.activeElement === active) to()?.focus();
        });
      if (active === document.body || active === null) moveFocus(frameHome);
      else if (active.id.startsWith('ov-tab-')) moveFocus(() => document.getElementById(`ov-tab-${tab}`));
      return;
    }
    if (e.metaKey || e.ctrlKey || e.altKey) return;
    if (store.tab !== 'mail' || store.sandboxId) return;
    if (e.key === 'Escape') {
      if (store.mode === 'read') {
        if (store.checked.length) store.set({ checked: [] });
      } else store.setMode('read');
      return;
    }
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      h.actions.step?.(e.key === 'ArrowDown' ? 1 : -1);
      return;
    }
    if (e.key === 'g' && prefix.value === null) {
      prefix.start();
      return;
    }
    const entry = findShortcut(e.key, prefix.take());
    if (!entry) return;
    e.preventDefault();
    const a = h.actions;
    switch (entry.action) {
      case 'next': return a.step?.(1);
      case 'prev': return a.step?.(-1);
      case 'open': return;
      case 'backToList': return store.select(null);
      case 'search': return h.focusSearch();
      case 'help': return store.set({ shortcutsOpen: true });
      case 'toggleCheck': {
        // The focused row, else the open message, is ticked or unticked for bulk actions.
        const focused = document.activeElement?.closest?.('[data-testid="message-row"]')?.getAttribute('data-id');
        const id = focused ?? store.selectedId;
        if (!id || id.includes(':')) return;
        store.set({ checked: store.checked.includes(id) ? store.checked.filter((x) => x !== id) : [...store.checked, id], mode: 'read' });
        return;
      }
      case 'archive': return a.move?.('archive');
      case 'trash': return a.move?.('trash');
      case 'star': return a.toggleStar?.();
      case 'markUnread': return a.markUnread?.();
      case 'spam': return a.spamToggle?.();
      case 'reply':
      case 'replyAll':
      case 'forward':
        if (!a.reply) return;
        holdTypeAhead();
        return a.reply(entry.action);
      case 'compose':
        holdTypeAhead();
        return h.newMessage();
      default:
        if (entry.action in folderOf) store.setFolder(folderOf[entry.action]);
    }
  };
  window.addEventListener('keydown', onKey);
  return () => window.removeEventListener('keydown', onKey);
}
