import { describe, expect, it } from 'vitest';
import { railPeopleCount } from './railCounts';

const answer = (totalContacts: number, counts: number[]) => ({ totalContacts, audiences: counts.map((count, i) => ({ id: `a${i}`, name: 'A', color: '', count })) });

describe('the rail People count', () => {
  it.each([
    ['the list total once the list has one', answer(0, [300]), 320, 320],
    ['the service total while the list has none', answer(320, [300]), undefined, 320],
    ['no count for a 0 beside audiences with people (a total left out)', answer(0, [300]), undefined, null],
    ['0 for an empty workspace', answer(0, [0]), undefined, 0],
    ['no count before the first answer', undefined, null, null],
  ])('shows %s', (_what, audiences, listTotal, shown) => {
    expect(railPeopleCount(audiences, listTotal)).toBe(shown);
  });
});
