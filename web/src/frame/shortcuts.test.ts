import { describe, expect, it } from 'vitest';
import { findShortcut, keyLabel, PrefixState } from './shortcuts';

describe('shortcuts', () => {
  it('finds entries by key and prefix', () => {
    expect(findShortcut('s', null)?.action).toBe('star');
    expect(findShortcut('s', 'g')?.action).toBe('goStarred');
    expect(findShortcut('i', null)).toBeUndefined();
    expect(findShortcut('U', null)?.action).toBe('markUnread');
    expect(findShortcut('u', null)?.action).toBe('backToList');
  });

  it('labels keys for the overlay', () => {
    expect(keyLabel('U')).toBe('Shift U');
    expect(keyLabel('i')).toBe('I');
    expect(keyLabel('Enter')).toBe('Enter');
  });

  it('drops the g prefix after 1,500 ms or after any key', () => {
    let fire: (() => void) | null = null;
    let delay = 0;
    const prefix = new PrefixState(((run: () => void, ms: number) => {
      fire = run;
      delay = ms;
      return 0;
    }) as never);
    prefix.start();
    expect(delay).toBe(1500);
    expect(prefix.take()).toBe('g');
    expect(prefix.take()).toBeNull();
    prefix.start();
    fire!();
    expect(prefix.take()).toBeNull();
  });
});
