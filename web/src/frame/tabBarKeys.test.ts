import { describe, expect, it } from 'vitest';
import type { Tab } from './appStore';
import { tabAfterKey } from './tabBarKeys';

const order: Tab[] = ['mail', 'contacts', 'calendar', 'recurring', 'files', 'agents'];

describe('tabAfterKey', () => {
  it.each([
    ['mail', 'ArrowRight', 'contacts'],
    ['agents', 'ArrowRight', 'mail'],
    ['mail', 'ArrowLeft', 'agents'],
    ['calendar', 'ArrowUp', 'contacts'],
    ['calendar', 'ArrowDown', 'recurring'],
    ['files', 'Home', 'mail'],
    ['contacts', 'End', 'agents'],
    ['mail', 'Enter', null],
    ['mail', 'a', null],
  ] as const)('from %s, %s goes to %s', (from, key, to) => {
    expect(tabAfterKey(order, from, key)).toBe(to);
  });
});
