import { describe, expect, it, vi } from 'vitest';
import { createDraftStore } from './draftText';

describe('draft store', () => {
  it('keeps the user’s own text over later defaults, and goes back to the default when cleared', () => {
    const store = createDraftStore({ subject: 'Hello', body: 'Hi,' });
    store.write('body', 'My text');
    store.setDefaults({ subject: 'From the template', body: 'Hi from Acme,' });
    expect(store.texts()).toEqual({ subject: 'From the template', body: 'My text' });
    expect([store.own('subject'), store.own('body')]).toEqual([null, 'My text']);
    store.write('body', null);
    expect(store.texts().body).toBe('Hi from Acme,');
  });

  it('tells its listeners only of a change, and hands out the same texts until then', () => {
    const store = createDraftStore({ subject: 'S', body: 'B' });
    const listener = vi.fn();
    const stop = store.subscribe(listener);
    const before = store.texts();
    store.setDefaults({ subject: 'S', body: 'B' });
    store.write('subject', 'S');
    expect(listener).not.toHaveBeenCalled();
    expect(store.texts()).toBe(before);
    store.write('subject', 'T');
    expect(listener).toHaveBeenCalledTimes(1);
    stop();
    store.write('subject', 'U');
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
