import { QueryClient, hashKey } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { companiesKey, workspaceQueries } from './queries';

const list = (total: number) => ({ items: [], total });

describe('the company queries', () => {
  it('keep a search for any text apart from the unfiltered read the tab counts', () => {
    const count = hashKey(workspaceQueries.companies('acc').queryKey);
    for (const q of ['total', '', 'acc', 'wsCompanies', '{}']) {
      const searched = hashKey(workspaceQueries.companies('acc', { q }).queryKey);
      if (q === '') expect(searched, 'an empty search sends the unfiltered request').toBe(count);
      else expect(searched, q).not.toBe(count);
    }
    // One request, one entry: the filter is the one the request sends.
    expect(workspaceQueries.companies('acc', { q: '  total ', status: '', category: null }).queryKey)
      .toEqual(workspaceQueries.companies('acc', { q: 'total' }).queryKey);
    expect(hashKey(workspaceQueries.companies('acc', { q: 'a', status: 'enriched' }).queryKey))
      .not.toBe(hashKey(workspaceQueries.companies('acc', { q: 'a' }).queryKey));
  });

  it('are all reached by the one prefix an invalidation names, and only that account\'s', async () => {
    const client = new QueryClient();
    const reads = [
      workspaceQueries.companies('acc'),
      workspaceQueries.companies('acc', { q: 'total' }),
      workspaceQueries.companies('acc', { q: 'bakery', category: 'food' }),
      workspaceQueries.companyChoices('acc'),
    ];
    for (const read of reads) client.setQueryData(read.queryKey, list(1));
    client.setQueryData(workspaceQueries.companies('other').queryKey, list(1));
    await client.invalidateQueries({ queryKey: companiesKey('acc') });
    for (const read of reads) expect(client.getQueryState(read.queryKey)?.isInvalidated, hashKey(read.queryKey)).toBe(true);
    expect(client.getQueryState(workspaceQueries.companies('other').queryKey)?.isInvalidated).toBe(false);
  });
});
