import { describe, expect, it } from 'vitest';
import { createAppStore, openFromNotification } from './appStore';

describe('appStore', () => {
  it('setFolder clears the search, label, filter, ticks and sandbox', () => {
    const store = createAppStore();
    store.getState().set({ query: 'q', label: 'L', filter: 'unread', checked: ['1'], sandboxId: 's', tab: 'files', selectedId: 'm' });
    store.getState().setFolder('archive');
    expect(store.getState()).toMatchObject({ folder: 'archive', tab: 'mail', query: '', label: null, filter: 'all', checked: [], sandboxId: null, selectedId: null });
  });

  it('a flash goes with the tab it was shown on, unless it holds an undo or comes with the change', () => {
    const store = createAppStore();
    store.getState().set({ flash: '!Could not open the PDF.' });
    store.getState().set({ tab: 'files' });
    expect(store.getState().flash).toBeNull();
    store.getState().set({ tab: 'mail', flash: 'Signed in.' });
    expect(store.getState().flash).toBe('Signed in.');
    store.getState().set({ flash: 'Sent', undo: 'o1' });
    store.getState().set({ tab: 'calendar' });
    expect(store.getState().flash).toBe('Sent');
  });

  it.each([
    ['another flash takes its place', { flash: 'Deleted 2 forever.' }],
    ['its flash goes', { flash: null }],
    ['a message is opened', 'select'],
  ] as const)('a send\'s undo goes when %s', (_what, change) => {
    const store = createAppStore();
    store.getState().set({ flash: 'Sent to grace@acme.example.', undo: 'o1' });
    if (change === 'select') store.getState().select('m1');
    else store.getState().set(change);
    expect(store.getState().undo).toBeNull();
    // The undo comes after its flash, in a later change of its own.
    store.getState().set({ flash: 'Sent again.' });
    store.getState().set({ undo: 'o2' });
    expect(store.getState()).toMatchObject({ flash: 'Sent again.', undo: 'o2' });
  });

  it.each([
    ['a search', { query: 'invoice' }],
    ['the settings dialog', { settingsOpen: true }],
    ['the new address dialog', { addAccountOpen: true }],
    ['the shortcuts list', { shortcutsOpen: true }],
  ])('a flash goes when %s opens over its view', (_what, change) => {
    const store = createAppStore();
    store.getState().set({ flash: 'Moved to Archive.' });
    store.getState().set(change);
    expect(store.getState().flash).toBeNull();
  });

  it('setAccount keeps the folder and the search', () => {
    const store = createAppStore();
    store.getState().set({ folder: 'sent', query: 'hello', checked: ['1'] });
    store.getState().setAccount('a1');
    expect(store.getState()).toMatchObject({ accountId: 'a1', folder: 'sent', query: 'hello', checked: [] });
  });

  it('a notification without a message id shows the inbox of all addresses with nothing selected', () => {
    const store = createAppStore();
    store.getState().set({ folder: 'trash', accountId: 'a1', selectedId: 'm', settingsOpen: true });
    openFromNotification({}, store);
    expect(store.getState()).toMatchObject({ folder: 'inbox', accountId: null, selectedId: null, settingsOpen: false, tab: 'mail' });
    openFromNotification({ messageId: 'm9' }, store);
    expect(store.getState().selectedId).toBe('m9');
  });
});
