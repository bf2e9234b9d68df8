// Answers a workspace service may send, beside the stand-in's: those the pages must read (nulls,
// absent optional members, words they do not know, members they do not read), and those they must
// refuse, each with the error that names the member.
import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import {
  audienceListSchema,
  companyListSchema,
  companySchema,
  contactPageAnswerSchema,
  issueText,
  recipientsAnswerSchema,
  sandboxListSchema,
  sandboxSchema,
  type UnreadableRow,
} from './records';

const contact = {
  id: 'ct-1',
  name: 'Ada Lovelace',
  email: 'ada@northwind.example',
  role: 'Buyer',
  phone: null,
  status: 'subscribed',
  audiences: [{ id: 'a1', name: 'Leads', color: '#f00' }],
  company: { id: 'co-1', name: 'Northwind', domain: 'northwind.example', mono: 'N', color: '#0ea5e9', category: 'Retail', city: 'Leeds', logoUrl: null, status: 'enriched' },
  companyLink: 'domain',
  heldOutOfMarketing: false,
  createdAt: '2026-03-01T08:00:00Z',
};
const page = (items: unknown[]) => ({ items, total: items.length, page: 1, totalPages: 1, totalAll: items.length, linkedAll: 0, linkCounts: { all: 1, linked: 0, unlinked: 1 } });
const company = { id: 'co-1', name: 'Northwind', domain: 'northwind.example', mono: 'N', color: '#0ea5e9', logo: null, status: 'enriched' };

/** The first row of a contacts page read from `row`. */
const contactRow = (row: unknown) => v.parse(contactPageAnswerSchema, page([row])).items[0];
const companyRow = (row: unknown) => v.parse(companyListSchema, { items: [row], total: 1 }).items[0];
const { company: _company, ...withoutCompany } = contact;

describe('a contact a service may send', () => {
  it.each([
    ['a company not enriched yet (city and category null)', { ...contact, company: { ...contact.company, city: null, category: null } }, { company: expect.objectContaining({ city: null, category: null }) }],
    ['a company without city, category or logoUrl', { ...contact, company: { id: 'co-1', name: 'Northwind' } }, { company: expect.objectContaining({ city: null, category: null, logoUrl: null, domain: '' }) }],
    ['no company key', withoutCompany, { company: null }],
    ['role and phone left out', { ...contact, role: undefined, phone: undefined }, { role: null, phone: null }],
    ['a status word the page does not know', { ...contact, status: 'pending_confirmation' }, { status: 'pending_confirmation' }],
    ['a link kind the page does not know', { ...contact, companyLink: 'registry' }, { companyLink: 'registry' }],
    ['members the page does not read', { ...contact, score: 7, tags: ['x'] }, { id: 'ct-1', score: 7 }],
    ['no name, no audiences, no dates', { id: 'ct-1', email: 'ada@northwind.example' }, { name: '', audiences: [], createdAt: null, heldOutOfMarketing: false }],
    ['a name that is null', { ...contact, name: null }, { name: '' }],
  ])('reads %s', (_what, row, expected) => {
    expect(contactRow(row)).toMatchObject(expected);
  });

  it.each([
    ['no email', { ...contact, email: undefined }, 'email: missing'],
    ['an id that is a number', { ...contact, id: 17 }, 'id: expected string, got 17'],
    ['a name that is a number', { ...contact, name: 7 }, 'name: expected string, got 7'],
    ['a company that is a list', { ...contact, company: [] }, 'company: expected Object, got Array'],
    ['an audience without a name', { ...contact, audiences: [{ id: 'a1' }] }, 'audiences.0.name: missing'],
    ['a company without an id', { ...contact, company: { name: 'Northwind' } }, 'company.id: missing'],
  ])('refuses a row with %s, naming the member, and keeps the others', (_what, row, problem) => {
    const read = v.parse(contactPageAnswerSchema, page([contact, row]));
    expect(read.items[0]).toMatchObject({ id: 'ct-1' });
    expect(read.items[1]).toEqual<UnreadableRow>({ unreadable: true, index: 1, id: typeof (row as { id?: unknown }).id === 'string' ? 'ct-1' : null, problem });
  });
});

describe('a company a service may send', () => {
  it.each([
    ['only its id and name (added by website, never enriched)', { id: 'co-2', name: 'fresh.example' }, { domain: '', status: '', city: null, logo: null, tech: [], people: [], offers: [], categories: null }],
    ['a null domain', { ...company, domain: null }, { domain: '' }],
    ['a people count sent as text', { ...company, peopleCount: '3' }, { peopleCount: 3 }],
    ['a status word the page does not know', { ...company, status: 'queued' }, { status: 'queued' }],
    ['a logo with its address', { ...company, logo: { url: 'https://x.example/l.png' } }, { logo: expect.objectContaining({ url: 'https://x.example/l.png', source: null }) }],
    ['a step kind the page does not know, drawn as a log line', { ...company, enrichLog: [{ id: 's1', kind: 'fetch', text: 'Read /about' }] }, { enrichLog: [expect.objectContaining({ kind: 'log', text: 'Read /about' })] }],
  ])('reads %s', (_what, row, expected) => {
    expect(companyRow(row)).toMatchObject(expected);
  });

  it.each([
    ['a logo without its address', { ...company, logo: {} }, 'logo.url: missing'],
    ['a team size sent as a number', { ...company, teamSize: 25 }, 'teamSize: expected string, got 25'],
    ['a people count that is a word', { ...company, peopleCount: 'three' }, 'peopleCount: expected number, got "three"'],
    ['a social link without its address', { ...company, socialLinks: [{ network: 'x' }] }, 'socialLinks.0.url: missing'],
  ])('refuses a row with %s, naming the member', (_what, row, problem) => {
    expect(companyRow(row)).toEqual<UnreadableRow>({ unreadable: true, index: 0, id: 'co-1', problem });
  });

  it('refuses a company page without an id, naming it', () => {
    const read = v.safeParse(companySchema, { name: 'Northwind' });
    expect(read.success ? null : issueText(read.issues[0])).toBe('id: missing');
  });
});

describe('the answers around the rows', () => {
  it('read {} as empty pages and lists', () => {
    expect(v.parse(contactPageAnswerSchema, {})).toEqual({ items: [], total: 0, page: 0, totalPages: 0, totalAll: 0, linkedAll: 0, linkCounts: null });
    expect(v.parse(audienceListSchema, {})).toEqual({ audiences: [], unreadable: [], totalContacts: null });
    expect(v.parse(companyListSchema, {})).toEqual({ items: [], total: 0 });
    expect(v.parse(sandboxSchema, { id: 's1' })).toMatchObject({ messageCap: 500, unread: 0, inboundLive: false });
  });

  it('read counts sent as numeric texts and null optional texts', () => {
    expect(v.parse(contactPageAnswerSchema, { ...page([]), total: '320', totalPages: ' 13 ' })).toMatchObject({ total: 320, totalPages: 13 });
    expect(v.parse(audienceListSchema, { audiences: [{ id: 'a1', name: 'Leads', count: '4' }], totalContacts: '320' })).toMatchObject({ audiences: [{ count: 4 }], totalContacts: 320 });
    expect(v.parse(sandboxSchema, { id: 's1', inboxAddress: null, unread: '2' })).toMatchObject({ inboxAddress: '', unread: 2 });
  });

  it('leave an audience that does not read out of the pickers and name it', () => {
    const read = v.parse(audienceListSchema, { audiences: [{ id: 'a1', name: 'Leads', count: 3 }, { id: 'a2', name: 'Old', count: 'four' }], totalContacts: 320 });
    expect(read.audiences.map((a) => a.id)).toEqual(['a1']);
    expect(read.unreadable).toEqual([{ unreadable: true, index: 1, id: 'a2', problem: 'count: expected number, got "four"' }]);
  });

  it.each([
    ['a total that is not a number', contactPageAnswerSchema, { ...page([]), total: '3 hundred' }, 'total: expected number, got "3 hundred"'],
    ['a list where the page is expected', contactPageAnswerSchema, [contact], '(answer): expected Object, got Array'],
    ['a list where the companies are expected', companyListSchema, [company], '(answer): expected Object, got Array'],
    ['a list where the audiences are expected', audienceListSchema, [], '(answer): expected Object, got Array'],
    ['items that are not a list', contactPageAnswerSchema, { ...page([]), items: {} }, 'items: expected Array, got Object'],
    ['link counts of the wrong kind', contactPageAnswerSchema, { ...page([]), linkCounts: 3 }, 'linkCounts: expected Object, got 3'],
    ['a contact count that is a word', audienceListSchema, { audiences: [], totalContacts: 'many' }, 'totalContacts: expected number, got "many"'],
  ])('refuse %s, naming the member', (_what, schema, answer, problem) => {
    const read = v.safeParse(schema, answer);
    expect(read.success ? null : issueText(read.issues[0])).toBe(problem);
  });
});

describe('the recipients of a send to many', () => {
  it('names the recipients that do not read, never sending to them and never dropping them unsaid', () => {
    const good = { contactId: 'c1', name: 'Ada', email: 'ada@x.example', sendable: true, reason: null, company: null, values: {}, openingLines: [] };
    const read = v.parse(recipientsAnswerSchema, { recipients: [good, { ...good, contactId: 'c2', sendable: 'yes' }, { ...good, contactId: 'c3', email: null }], sendable: '3' });
    expect(read.recipients.map((r) => r.contactId)).toEqual(['c1']);
    expect(read.sendable).toBe(3);
    expect(read.unreadable.map((r) => [r.id, r.problem])).toEqual([['c2', 'sendable: expected boolean, got "yes"'], ['c3', 'email: expected string, got null']]);
  });
});

describe('the sandboxes', () => {
  it('keep the sandboxes that read when one does not, and read a null inbox address as none', () => {
    const read = v.parse(sandboxListSchema, [{ id: 's1', name: 'Checkout', inboxAddress: null }, { id: 's2', unread: 'lots' }, { id: 's3' }]);
    expect(read.map((r) => ('unreadable' in r ? `${r.id}: ${r.problem}` : r.id))).toEqual(['s1', 's2: unread: expected number, got "lots"', 's3']);
    expect(read[0]).toMatchObject({ inboxAddress: '' });
  });
});
