import { describe, expect, it } from 'vitest';
import { foundFooter, foundNote, isMainTag, offerErrors, offersAddAll, socialProvenance, type FoundPerson } from './cards';

const person = (over: Partial<FoundPerson>): FoundPerson => ({ id: 'p', name: 'Ada', email: 'ada@x.io', phone: null, role: null, source: null, sourceUrl: null, contact: null, status: 'new', ...over });

describe('people found', () => {
  it('offers Add all only for two new people with an address', () => {
    expect(offersAddAll([person({}), person({ email: '' })])).toBe(false);
    expect(offersAddAll([person({}), person({ id: 'q' }), person({ status: 'dismissed' })])).toBe(true);
  });
  it('notes a contact linked by hand to another company as not moved', () => {
    const elsewhere = { companyLink: 'manual', companyId: 'c2', companyName: 'Beta' };
    expect(foundNote(person({ contact: elsewhere }), 'c1')?.text).toBe('A contact linked by hand to Beta — Add won’t move it');
    expect(foundNote(person({ status: 'added', contact: elsewhere }), 'c1', { personId: 'p', outcome: 'completed', filled: [] })).toEqual({ text: 'Already a contact, linked by hand to Beta — not moved', check: false });
    expect(foundNote(person({ status: 'added' }), 'c1', { personId: 'p', outcome: 'completed', filled: ['role', 'phone'] })?.text).toBe('Added — filled in the role, phone');
    expect(foundNote(person({ status: 'added' }), 'c1')?.text).toBe('In contacts');
    expect(foundNote(person({}), 'c1')).toBeNull();
  });
  it('sums up dismissed and skipped people', () => {
    expect(foundFooter([person({ status: 'dismissed' })], 2)).toBe('1 dismissed — later enrichments leave them out · 2 without an email address were not added');
    expect(foundFooter([], null)).toBe('');
  });
});

describe('social and offers', () => {
  it('tags only the primary of a network with two profiles', () => {
    const a = { network: 'instagram', url: 'a', primary: true };
    const b = { network: 'instagram', url: 'b' };
    expect(isMainTag(a, [a, b])).toBe(true);
    expect(isMainTag(a, [a])).toBe(false);
    expect(socialProvenance({ network: 'x', url: 'u', setBy: 'person' })).toBe('· added by you');
    expect(socialProvenance({ network: 'x', url: 'u', foundOn: '/about' })).toBe('· found on /about');
  });
  it('puts an error about an unknown path in the general error', () => {
    expect(offerErrors(['name must be 1 to 80 characters', 'colour is odd', 'owner unknown'])).toEqual({ name: 'name must be 1 to 80 characters', general: 'colour is odd owner unknown' });
  });
});
