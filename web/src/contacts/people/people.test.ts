import { describe, expect, it } from 'vitest';
import { checkNewContact, inlineCommit, linkExplanation } from './people';

describe('people list texts', () => {
  it.each([
    [{ email: 'a@eu.shop.example', companyLink: 'domain', company: { domain: 'shop.example' } }, 'Linked automatically by the email domain eu.shop.example, the same main domain as shop.example.'],
    [{ email: 'a@shop.example', companyLink: 'domain', company: { domain: 'shop.example' } }, 'Linked automatically: the email domain matches shop.example.'],
    [{ email: 'a@gmail.com', companyLink: 'personal', company: null }, 'Not linked: gmail.com is a personal email domain, so it can’t be matched automatically.'],
    [{ email: 'a@new.example', companyLink: 'nomatch', company: null }, 'Not linked: no company uses new.example yet.'],
    [{ email: 'a@shop.example', companyLink: 'registry', company: { domain: 'shop.example' } }, 'Linked (registry).'],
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
