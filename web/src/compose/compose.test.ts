import { describe, expect, it } from 'vitest';
import { isEmptyDraft, markdownLink, splitRecipients, toggleBullets, usableLink, wrapSelection, emoji } from './text';

const blank = { to: [], cc: [], bcc: [], subject: '', body: '', attachments: [] };

describe('the empty-draft rule', () => {
  it.each([
    ['untouched', blank, true],
    ['blank subject and body', { ...blank, subject: '  ', body: '\n ' }, true],
    ['only the reply greeting', { ...blank, body: 'Hi Ann Lee — ' }, true],
    ['a subject', { ...blank, subject: 'Plans' }, false],
    ['a recipient', { ...blank, to: ['a@x.test'] }, false],
    ['a greeting with more', { ...blank, body: 'Hi Ann — thanks' }, false],
    ['a greeting holding an em dash', { ...blank, body: 'Hi A — B — ' }, false],
    ['a template', { ...blank, templateId: 't1' }, false],
    ['an attachment', { ...blank, attachments: [{}] }, false],
  ])('%s', (_name, draft, empty) => expect(isEmptyDraft(draft)).toBe(empty));
});

describe('compose text', () => {
  it('splits recipients at commas, semicolons and blanks', () => {
    expect(splitRecipients(' a@x.test,, b@y.test ;c@z.test\n')).toEqual(['a@x.test', 'b@y.test', 'c@z.test']);
  });

  it('wraps the selection, or a selected placeholder, in marks', () => {
    expect(wrapSelection('say hi now', 4, 6, 'bold')).toEqual({ text: 'say **hi** now', start: 6, end: 8 });
    const e = wrapSelection('ab', 1, 1, 'bold');
    expect(e.text).toBe('a**bold text**b');
    expect(e.text.slice(e.start, e.end)).toBe('bold text');
    expect(wrapSelection('x', 0, 1, 'italic').text).toBe('_x_');
  });

  it('toggles the list mark on each line of the block', () => {
    const text = 'one\n- two\nthree';
    expect(toggleBullets(text, 0, text.length)).toEqual({ text: '- one\ntwo\n- three', start: 0, end: 17 });
    expect(toggleBullets('a\nbc\nd', 3, 3).text).toBe('a\n- bc\nd');
  });

  it('makes link addresses usable or refuses them', () => {
    expect(usableLink('example.com')).toBe('https://example.com');
    expect(usableLink('HTTP://x.test/a')).toBe('HTTP://x.test/a');
    expect(usableLink('ann@x.test')).toBe('mailto:ann@x.test');
    expect(usableLink('javascript:alert(1)')).toBeNull();
    expect(usableLink('two words')).toBeNull();
    expect(usableLink('  ')).toBeNull();
    expect(markdownLink(' see [this]\n', 'https://x.test')).toBe('[see  this ](https://x.test)');
    expect(markdownLink('', 'https://x.test')).toBe('https://x.test');
  });

  it('offers 48 emoji', () => expect(emoji).toHaveLength(48));
});
