import { describe, expect, it } from 'vitest';
import { audienceNameError, initials, paletteColorFor, pickerResultText } from '.';

describe('the marks and audience texts', () => {
  it.each([
    ['  Ana  María Ruiz ', 'AM'],
    ['ana', 'A'],
    ['   ', '  '],
    ['élodie durand', 'ÉD'],
  ])('initials of %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it.each([
    ['   ', 'Give the audience a name'],
    ['x'.repeat(101), 'Keep the name to 100 characters'],
    ['VIP | EU', 'A name cannot contain "|"'],
    ['  VIP  ', null],
  ])('audience name %j', (name, error) => {
    expect(audienceNameError(name)).toBe(error);
  });

  it('gives the seventh new audience the second colour', () => {
    expect(paletteColorFor(7)).toBe('#6d4ff0');
  });

  it.each([
    ['add', 3, ['A', 'B'], 0, '3 contacts already in 2 audiences.'],
    ['add', 3, ['A', 'B'], 1, 'Added 3 contacts to 2 audiences.'],
    ['add', 1, ['VIP'], 1, 'Added 1 contact to VIP.'],
    ['remove', 2, ['VIP'], 0, 'None of the 2 contacts were in VIP.'],
    ['remove', 1200, ['VIP'], 4, 'Removed 1,200 contacts from VIP.'],
  ] as const)('picker %s %d', (mode, n, targets, changed, text) => {
    expect(pickerResultText(mode, n, [...targets], changed)).toBe(text);
  });
});
