import { describe, expect, it } from 'vitest';
import { renderEngineText, translate, translateOrNull } from './catalog';
import { messages } from './messages';

describe('catalog', () => {
  it('holds 1,019 keys without spaces, and every text is free of markup', () => {
    const keys = Object.keys(messages);
    expect(keys).toHaveLength(1019);
    for (const key of keys) {
      expect(key).not.toMatch(/\s/);
      expect(messages[key]).not.toMatch(/<[a-z/]/i);
    }
    expect(translate('app.name')).toBe('Ornevo Mail');
  });

  it('fills the placeholders the arguments hold and leaves the others', () => {
    expect(translate('onboarding.step', { n: 2, total: 4 })).toBe('2 of 4');
    expect(translate('onboarding.step', { n: 2 })).toBe('2 of {total}');
    expect(translate('onboarding.step')).toBe('{n} of {total}');
    expect(translate('no.such.key')).toBe('');
  });

  it('answers null for keys it lacks, inherited members included', () => {
    expect(translateOrNull('status.sent')).toBe('sent');
    expect(translateOrNull('status.complained')).toBeNull();
    expect(translateOrNull('toString')).toBeNull();
    expect(translateOrNull('__proto__')).toBeNull();
  });

  it('renders engine records from phrases, then arguments, then the key itself', () => {
    const sentence = renderEngineText({
      key: 'fileSafety.runnable.plain',
      phrases: { what: 'fileSafety.kind.script', runs: 'fileSafety.runs.default' },
    });
    expect(sentence).toBe(`This is ${translate('fileSafety.kind.script')}. ${translate('fileSafety.runs.default')}`);
    expect(renderEngineText({ key: 'fileSafety.runnable.ext', phrases: { what: 'a thing' }, args: { ext: '.exe' } }))
      .toBe('This is a thing (.exe). {runs}');
    expect(renderEngineText({ key: 'engine.unknown {n}', args: { n: 3 } })).toBe('engine.unknown 3');
  });
});
