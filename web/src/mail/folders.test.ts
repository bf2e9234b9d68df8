import { describe, expect, it } from 'vitest';
import { elsewhere, emptyState, rowFolderTag } from './folders';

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

  it.each([
    [{ folder: 'drafts', scheduledAt: 1 }, 'sent', 'scheduled'],
    [{ folder: 'drafts', scheduledAt: 1 }, 'inbox', 'scheduled'],
    [{ folder: 'drafts', scheduledAt: 1 }, 'scheduled', null],
    [{ folder: 'drafts', scheduledAt: null }, 'inbox', 'drafts'],
    [{ folder: 'archive' }, 'inbox', 'archive'],
    [{ folder: 'inbox' }, 'inbox', null],
    [{ folder: 'drafts', outgoing: true, status: 'draft' }, 'inbox', null],
    [{ folder: 'drafts', scheduledAt: 1, outgoing: true, status: 'scheduled' }, 'inbox', null],
    [{ folder: 'drafts', outgoing: true, status: 'failed' }, 'inbox', 'drafts'],
  ] as [{ folder: string; scheduledAt?: number | null; outgoing?: boolean; status?: string }, string, string | null][])('a row %o in the %s list is tagged %s', (row, list, tag) => {
    expect(rowFolderTag(row, list)).toBe(tag);
  });
});
