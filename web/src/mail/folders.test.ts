import { describe, expect, it } from 'vitest';
import { elsewhere, emptyState } from './folders';

describe('mail folders', () => {
  it('narrowed lists use the filtered empty state', () => {
    expect(emptyState('inbox', false).title).toBe('empty.inbox.title');
    expect(emptyState('inbox', true).icon).toBe('search');
  });

  it.each([
    ['archive', 'inbox', true],
    ['inbox', 'inbox', false],
    ['sent', 'trash', true],
    ['archive', 'starred', false],
    [null, 'inbox', false],
  ] as [string | null, string, boolean][])('a row from %s in the %s list names its folder: %s', (row, list, named) => {
    expect(elsewhere(row, list)).toBe(named);
  });
});
