import { afterEach, describe, expect, it, vi } from 'vitest';
import { dismissLeftWrite, leftWhileSaving, leftWriteFailed, leftWriteSaved, leftWrites, resumeLeftWrite, savedNoticeMs, takeLeftDraft } from './leftWrites';

afterEach(() => {
  vi.useRealTimers();
  leftWrites.setState({ notices: [], drafts: {} });
});

describe('the writes left before they answered', () => {
  it('says a saved one for a while, then drops it', () => {
    vi.useFakeTimers();
    const id = leftWhileSaving({ what: 'the role of Ada', back: null });
    expect(leftWrites.getState().notices.map((n) => n.state)).toEqual(['saving']);
    leftWriteSaved(id);
    expect(leftWrites.getState().notices.map((n) => n.state)).toEqual(['saved']);
    vi.advanceTimersByTime(savedNoticeMs);
    expect(leftWrites.getState().notices).toEqual([]);
  });

  it('keeps a failed one until it is dismissed or followed back, and hands its text to its field once', () => {
    const kept = leftWhileSaving({ what: 'the phone of Ada', back: null });
    const id = leftWhileSaving({ what: 'the role of Ada', back: '/contacts?open=a', draft: { field: 'contact:a:role', text: 'CTO' } });
    leftWriteFailed(kept, 'Down.');
    leftWriteFailed(id, 'Down.');
    expect(leftWrites.getState().notices.map((n) => [n.state, n.message])).toEqual([['failed', 'Down.'], ['failed', 'Down.']]);
    expect(takeLeftDraft('contact:a:role')).toBeNull();
    resumeLeftWrite(id);
    expect(leftWrites.getState().notices.map((n) => n.id)).toEqual([kept]);
    expect(takeLeftDraft('contact:a:role')).toBe('CTO');
    expect(takeLeftDraft('contact:a:role')).toBeNull();
    dismissLeftWrite(kept);
    expect(leftWrites.getState().notices).toEqual([]);
  });
});
