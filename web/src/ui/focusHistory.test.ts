import { describe, expect, it } from 'vitest';
import { openerIn } from './focusHistory';

// Elements as names: "box:" ones are the dialog's, "gone:" ones removed, "field:" ones take text.
const pick = (history: (string | null)[]) =>
  openerIn(history, (el) => el.startsWith('box:'), (el) => !el.startsWith('gone:'), (el) => el.includes('field:'));

describe('openerIn', () => {
  it.each([
    ['the element focused just before the dialog field', ['field:search', 'button', 'box:name'], 'button'],
    ['a text field focused just before', ['button', 'field:search', 'box:name'], 'field:search'],
    ['past a removed menu item, its still shown button', ['field:search', 'menu-button', 'gone:item', 'box:name'], 'menu-button'],
    ['nothing past a removed opener when a text field is next', ['field:search', 'gone:button', 'box:name'], null],
    ['nothing after the focus went to nothing', ['field:search', null, 'box:name'], null],
    ['nothing in an empty history', [], null],
    ['nothing when only the box had the focus', ['box:name', 'box:role'], null],
  ])('answers %s', (_what, history, want) => {
    expect(pick(history as (string | null)[])).toBe(want);
  });
});
