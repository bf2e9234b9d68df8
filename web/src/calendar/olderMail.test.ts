import { describe, expect, it } from 'vitest';
import { fetchOlderRound } from './olderMail';

describe('a fetch-older round', () => {
  it.each([
    [[false, false], 'done', 2],
    [[false, true], 'idle', 2],
    [['fail', true], 'offline', 1],
  ] as const)('over answers %j ends %s after %i calls', async (answers, state, calls) => {
    const asked: string[] = [];
    const folders = ['inbox', 'sent'];
    const result = await fetchOlderRound(folders, async (f) => {
      const a = answers[asked.push(f) - 1];
      if (a === 'fail') throw { code: 'network', message: 'offline' };
      return a;
    });
    expect(result).toBe(state);
    expect(asked).toEqual(folders.slice(0, calls));
  });
});
