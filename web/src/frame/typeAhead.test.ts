import { describe, expect, it } from 'vitest';
import { heldKey } from './typeAhead';

const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = {}) =>
  heldKey({ key: k, ctrlKey: false, metaKey: false, altKey: false, ...mods });

describe('the keys held while a writing form opens', () => {
  it.each([
    ['a letter', key('l'), { keep: 'l' }],
    ['a shifted sign', key('@'), { keep: '@' }],
    ['a space', key(' '), { keep: ' ' }],
    ['Backspace', key('Backspace'), 'erase'],
    ['Shift alone', key('Shift'), 'pass'],
    ['Escape', key('Escape'), 'drop'],
    ['Tab', key('Tab'), 'drop'],
    ['Enter', key('Enter'), 'drop'],
    ['Ctrl with a letter', key('v', { ctrlKey: true }), 'drop'],
    ['Alt with a letter', key('x', { altKey: true }), 'drop'],
  ])('%s', (_what, got, want) => {
    expect(got).toEqual(want);
  });
});
