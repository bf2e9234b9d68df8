import { describe, expect, it } from 'vitest';
import { emptyState } from './folders';

describe('mail folders', () => {
  it('narrowed lists use the filtered empty state', () => {
    expect(emptyState('inbox', false).title).toBe('empty.inbox.title');
    expect(emptyState('inbox', true).icon).toBe('search');
  });
});
