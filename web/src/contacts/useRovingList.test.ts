import { expect, it } from 'vitest';
import { rovingTarget } from './useRovingList';

const ids = ['a', 'b', 'c'];
it.each([
  ['a', 'ArrowDown', 'b'],
  ['c', 'ArrowDown', 'c'],
  ['a', 'ArrowUp', 'a'],
  ['b', 'Home', 'a'],
  ['a', 'End', 'c'],
  ['gone', 'ArrowDown', 'b'],
  ['a', 'ArrowRight', null],
  ['a', 'Tab', null],
])('from %s, %s goes to %s', (active, key, target) => {
  expect(rovingTarget(ids, active, key)).toBe(target);
});
