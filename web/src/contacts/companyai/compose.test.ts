import { describe, expect, it } from 'vitest';
import { avoidLines, chosenSender, lineChecklist, lineNeeds, samplePerson, sendBlocked, warnings, type WarnInput } from './compose';

const base: WarnInput = {
  companyName: 'Acme',
  person: { id: 'p1', name: 'Ada Lovelace', email: 'ada@acme.io', status: 'subscribed' },
  subject: 'Hi',
  body: 'Hello {{contact.first_name}}',
  values: { 'contact.first_name': 'Ada', 'company.name': 'Acme' },
  postalAddressKnown: true,
  postalAddress: '1 Road',
  addressesLoaded: true,
  senders: 1,
};
const blocked = (over: Partial<WarnInput>) => sendBlocked({ ...base, ...over, permission: null, sender: 'me@x.io' });

describe('the send check', () => {
  it('gives the first reason that applies', () => {
    expect(blocked({})).toBeNull();
    expect(blocked({ person: { ...base.person!, status: 'bounced' } })).toBe('This address bounced and is suppressed.');
    expect(blocked({ body: 'In {{company.city}}' })).toBe('Fill in or remove the missing fields first.');
    expect(blocked({ body: 'In {{company.city|your city}}' })).toBeNull();
    expect(blocked({ person: null })).toBe('Link a contact to Acme first.');
    expect(blocked({ postalAddress: '' })).toBe('Add your postal address under Settings › Workspace first.');
    expect(blocked({ postalAddressKnown: false, postalAddress: null })).toBeNull();
  });
  it('warns in order, calling an unknown field not a field', () => {
    const w = warnings({ ...base, person: { ...base.person!, status: 'bounced' }, body: '{{company.size}} {{company.city}}', status: 'needs_review', senders: 0 });
    expect(w.map((x) => x.badge)).toEqual(['bounced', 'missing', 'missing', 'needs review', 'no sender']);
    expect(w[1].text).toBe('{{company.size}} is not a field. Remove it, or pick one from Insert a field.');
    expect(w[2].text).toBe('No value for {{company.city}} on this profile. Fill it in, remove the field, or give it a fallback like {{company.city|…}}.');
    expect(warnings({ ...base, person: null, body: 'Hi {{contact.first_name}}', values: {} }).map((x) => x.key)).toEqual(['no-contact']);
  });
});

describe('the opening line', () => {
  it('lists what a good line still needs', () => {
    expect(lineNeeds({ what: ' ', talkingPoints: [''], projects: [{ name: 'Sofa' }] }, null)).toEqual(['what', 'firstName']);
    expect(lineChecklist(['what', 'talkingPointOrProject', 'firstName'])).toBe('To write a good opening line, add: what they do, a talking point or a project and the contact’s first name.');
  });
  it('avoids the last five earlier lines and the current one, each once', () => {
    expect(avoidLines(['a', 'b', 'c', 'd', 'e', 'f'], 'f')).toEqual(['b', 'c', 'd', 'e', 'f']);
  });
});

describe('who sends and who is shown', () => {
  it('keeps a chosen sender while it can send, else the user’s own address, else the first', () => {
    expect(chosenSender(['a@x.io', 'Me@x.io'], 'gone@x.io', 'me@X.io')).toBe('Me@x.io');
    expect(chosenSender(['a@x.io'], null, null)).toBe('a@x.io');
    expect(chosenSender([], null, null)).toBeNull();
  });
  it('picks the sample person at the company’s domain first', () => {
    const people = [{ id: '1', email: 'u@gmail.com', status: 'unsubscribed' }, { id: '2', email: 'x@gmail.com' }, { id: '3', email: 'y@Acme.io' }];
    expect(samplePerson(people, 'acme.io')?.id).toBe('3');
    expect(samplePerson(people.slice(0, 1), 'acme.io')?.id).toBe('1');
  });
});
