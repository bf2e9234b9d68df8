import { describe, expect, it } from 'vitest';
import { audienceNameError, checkNewContact, initials, inlineCommit, linkExplanation, paletteColorFor, pickerResultText } from './people';

describe('people list texts', () => {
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

  it.each([
    [{ email: 'a@eu.shop.example', companyLink: 'domain', company: { domain: 'shop.example' } }, 'Linked automatically by the email domain eu.shop.example, the same main domain as shop.example.'],
    [{ email: 'a@shop.example', companyLink: 'domain', company: { domain: 'shop.example' } }, 'Linked automatically: the email domain matches shop.example.'],
    [{ email: 'a@gmail.com', companyLink: 'personal', company: null }, 'Not linked: gmail.com is a personal email domain, so it can’t be matched automatically.'],
    [{ email: 'a@new.example', companyLink: 'nomatch', company: null }, 'Not linked: no company uses new.example yet.'],
  ] as const)('link explanation %#', (contact, text) => {
    expect(linkExplanation(contact)).toBe(text);
  });

  it.each([
    ['  Head   of  sales ', 'CTO', { save: 'Head of sales' }],
    ['   ', 'CTO', { save: null }],
    ['', null, null],
    ['CTO', 'CTO', null],
    ['1'.repeat(41), null, { error: 'Keep the phone to 40 characters' }],
  ])('inline commit %j over %j', (text, value, result) => {
    expect(inlineCommit(text, value, 'phone', 40)).toEqual(result);
  });

  it('checks a new contact all at once, accepting internationalised domains', () => {
    expect(checkNewContact(' ', 'x@y', 'r'.repeat(121)).errors).toEqual({
      name: "Enter the contact's name",
      email: "That doesn't look like a valid email address",
      role: 'Keep the role to 120 characters',
    });
    expect(checkNewContact('Ivan', 'ivan@почта.xn--p1ai', '').errors).toEqual({});
  });
});
