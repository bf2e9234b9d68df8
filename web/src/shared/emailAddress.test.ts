import { expect, it } from 'vitest';
import { isEmailAddress } from './emailAddress';

it.each([
  ['ana@example.com', true],
  ['ana.ruiz+news@mail.example.co.uk', true],
  ['info@пример.xn--p1ai', true],
  ['ops@shop.xn--80asehdb', true],
  ['ana@example', false],
  ['ana example@x.com', false],
  ['a,b@x.com', false],
  ['a(b)@x.com', false],
  ['<a@x.com>', false],
  ['"a"@x.com', false],
  ['a@@x.com', false],
  ['a@x.', false],
  ['@x.com', false],
])('%s → %s', (text, ok) => {
  expect(isEmailAddress(text)).toBe(ok);
});
