import { describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { createAppStore } from './appStore';
import { handleCoreEvent, handleMenu, maxWaitMs, quietMs } from './events';

describe('core events', () => {
  it('keeps the last good sync time when a sync fails and only updates offline', () => {
    const client = new QueryClient();
    const store = createAppStore();
    let sync = handleCoreEvent({ type: 'syncStatus', ok: true, offline: false, at: 100 }, client, { at: null, offline: false }, store);
    expect(sync).toEqual({ at: 100, offline: false });
    sync = handleCoreEvent({ type: 'syncStatus', ok: false, offline: true, at: 200 }, client, sync, store);
    expect(sync).toEqual({ at: 100, offline: true });
    // A report that changes nothing keeps the object, so nothing is drawn again.
    expect(handleCoreEvent({ type: 'syncStatus', ok: false, offline: true, at: 300 }, client, sync, store)).toBe(sync);
  });

  it('shows draft notices as confirmations and others as errors', () => {
    const client = new QueryClient();
    const store = createAppStore();
    handleCoreEvent({ type: 'notice', code: 'draft_saved_elsewhere', message: 'Saved.' }, client, { at: null, offline: false }, store);
    expect(store.getState().flash).toBe('Saved.');
    handleCoreEvent({ type: 'notice', code: 'send_refused', message: 'Refused.' }, client, { at: null, offline: false }, store);
    expect(store.getState().flash).toBe('!Refused.');
  });

  it('invalidates the queries a burst of events touches once, after the burst', () => {
    vi.useFakeTimers();
    try {
      const client = new QueryClient();
      const spy = vi.spyOn(client, 'invalidateQueries');
      const keys = () => spy.mock.calls.map((c) => (c[0] as { queryKey: string[] }).queryKey[0]);
      const send = (type: string) => handleCoreEvent({ type } as never, client, { at: null, offline: false }, createAppStore());
      send('outboxChanged');
      vi.advanceTimersByTime(quietMs - 10);
      send('messagesChanged');
      expect(keys()).toEqual([]);
      vi.advanceTimersByTime(quietMs);
      expect(keys()).toEqual(['outbox', 'list', 'search', 'accounts']);
      // A steady stream is still answered, within the longest wait.
      spy.mockClear();
      for (let t = 0; t < maxWaitMs; t += quietMs / 2) {
        send('messagesChanged');
        vi.advanceTimersByTime(quietMs / 2);
      }
      expect(keys()).toEqual(['list', 'search', 'accounts']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('loads again a first load that was under way when its data changed', async () => {
    // The first answer was read before the change and arrives after the event.
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const answers = [['before'], ['after']];
    let release: () => void = () => {};
    let calls = 0;
    const queryFn = () => {
      const answer = answers[calls++];
      return calls === 1 ? new Promise<string[]>((r) => (release = () => r(answer))) : Promise.resolve(answer);
    };
    const observer = new QueryObserver(client, { queryKey: ['list', 'spam'], queryFn });
    const stop = observer.subscribe(() => {});
    const event = () => handleCoreEvent({ type: 'messagesChanged' }, client, { at: null, offline: false }, createAppStore());
    event();
    event();
    release();
    await vi.waitFor(() => expect(client.getQueryData(['list', 'spam'])).toEqual(['after']));
    expect(calls).toBe(2);
    stop();
  });

  it('maps menu items to tabs, dialogs and list actions', () => {
    const store = createAppStore();
    const move = vi.fn();
    const handlers = { actions: { move }, newMessage: vi.fn(), refresh: vi.fn(), focusSearch: vi.fn() };
    handleMenu('agent_studio', handlers, store);
    expect(store.getState().tab).toBe('agents');
    handleMenu('archive', handlers, store);
    expect(move).toHaveBeenCalledWith('archive');
    handleMenu('settings', handlers, store);
    expect(store.getState().settingsOpen).toBe(true);
    handleMenu(42, handlers, store);
  });
});
