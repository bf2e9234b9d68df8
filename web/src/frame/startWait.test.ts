import { afterEach, describe, expect, it, vi } from 'vitest';
import { settledWithin } from './startWait';

describe('settledWithin', () => {
  afterEach(() => vi.useRealTimers());

  it('settles with the work, or at the wait when the work is slower, and never rejects', async () => {
    vi.useFakeTimers();
    // Made as each case runs: a failed work made early would be a rejection no one handles yet.
    const cases: [string, () => Promise<unknown>, number][] = [
      ['answered', () => Promise.resolve('rows'), 0],
      ['failed', () => Promise.reject(new Error('offline')), 0],
      ['never answered', () => new Promise(() => {}), 150],
    ];
    for (const [name, work, settlesAt] of cases) {
      let done = false;
      void settledWithin(work(), 150).then(() => (done = true));
      await vi.advanceTimersByTimeAsync(settlesAt === 0 ? 0 : 149);
      expect(done, `${name} before the wait`).toBe(settlesAt === 0);
      await vi.advanceTimersByTimeAsync(1);
      expect(done, `${name} at the wait`).toBe(true);
    }
  });
});
