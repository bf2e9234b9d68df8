import { describe, expect, it } from 'vitest';
import { linkInvalid, scanTemplateVariables, tidyLink, variablePlaceholder } from './templateVariables';

describe('scanTemplateVariables', () => {
  it('finds a link variable from an href and an optional one from the subject', () => {
    const v = scanTemplateVariables('<a HREF = "{{ site }}">Visit</a> <a href=\'{{ other|x }}/path\'>x</a> <a href={{bare}}>y</a>', 'Hello {{ name | friend }}');
    expect(v.links).toEqual(['site', 'other', 'bare']);
    expect(v.required.map((r) => r.name)).toEqual(['site', 'bare']);
    expect(v.optional).toEqual([{ name: 'other', fallback: 'x' }, { name: 'name', fallback: 'friend' }]);
    expect(variablePlaceholder(v.required[0], true)).toBe('https://…');
    expect(variablePlaceholder(v.optional[1], false)).toBe('Default: friend');
  });

  it('makes a name used with and without a default required only, and keeps the first default', () => {
    const v = scanTemplateVariables('{{a|one}} {{a}} {{b|first}} {{b|second}} {{user.first_name}} {{1bad}} {{ok_2.x}}');
    expect(v.required.map((r) => r.name)).toEqual(['a', 'user.first_name', 'ok_2.x']);
    expect(v.optional).toEqual([{ name: 'b', fallback: 'first' }]);
  });

  it('gives placeholders by kind', () => {
    expect(variablePlaceholder({ name: 'logoURL', fallback: null }, false)).toBe('https://…');
    expect(variablePlaceholder({ name: 'city', fallback: null }, false)).toBe('');
    expect(variablePlaceholder({ name: 'x', fallback: '' }, false)).toBe('Left blank if empty');
  });
});

describe('link values', () => {
  it.each([
    ['example.com', 'https://example.com'],
    [' example.com/a/b?c ', 'https://example.com/a/b?c'],
    ['HTTPS://x.y', 'HTTPS://x.y'],
    ['mailto:a@b.c', 'mailto:a@b.c'],
    ['a@b.com', 'a@b.com'],
    ['not a link.com', 'not a link.com'],
    ['x.y', 'x.y'],
    ['', ''],
  ])('tidies %j to %j', (value, tidied) => {
    expect(tidyLink(value)).toBe(tidied);
  });

  it('marks a value that is not a full address invalid', () => {
    expect(linkInvalid('not a link.com')).toBe(true);
    expect(linkInvalid('https://ok.example')).toBe(false);
    expect(linkInvalid('  ')).toBe(false);
  });
});
