import { describe, expect, it, vi } from 'vitest';

let made = 0;
const saved: { id: string; to: string[] }[] = [];
vi.mock('../bridge/engineApi', () => ({
  engineApi: {
    newDraft: async () => ({ id: `d${++made}`, to: [], cc: [], bcc: [], subject: '', body: '' }),
    saveDraft: async (d: { id: string; to: string[] }) => {
      saved.push({ id: d.id, to: d.to });
      return d;
    },
  },
}));

const { appStore } = await import('../frame/appStore');
const { handleMailto } = await import('./mailto');

describe('several mailto links at once', () => {
  it('stores a draft for each in order and shows them one after the other as each form closes', async () => {
    await Promise.all([handleMailto('mailto:ann@x.test'), handleMailto('mailto:bob@y.test'), handleMailto('mailto:cy@z.test')]);
    expect(saved).toEqual([{ id: 'd1', to: ['ann@x.test'] }, { id: 'd2', to: ['bob@y.test'] }, { id: 'd3', to: ['cy@z.test'] }]);
    expect(appStore.getState()).toMatchObject({ mode: 'compose', draftId: 'd1' });
    // The first is sent: its flash stays over the next draft.
    appStore.getState().set({ mode: 'read', draftId: null, flash: 'Sent to ann@x.test.' });
    expect(appStore.getState()).toMatchObject({ mode: 'compose', draftId: 'd2', flash: 'Sent to ann@x.test.' });
    appStore.getState().set({ mode: 'read', draftId: null });
    expect(appStore.getState()).toMatchObject({ mode: 'compose', draftId: 'd3' });
    appStore.getState().set({ mode: 'read', draftId: null });
    expect(appStore.getState().mode).toBe('read');
    // A later link is shown at once.
    await handleMailto('mailto:dee@w.test');
    expect(appStore.getState()).toMatchObject({ mode: 'compose', draftId: 'd4' });
  });
});
