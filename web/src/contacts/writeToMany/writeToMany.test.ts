import { describe, expect, it } from 'vitest';
import type { Recipient } from '../../workspace';
import {
  chooseSender,
  effectiveValues,
  lineTargets,
  missingSummary,
  neededFields,
  openingLinesToSend,
  recipientState,
  runPool,
  saveBlockedReason,
  senderName,
  sendBlockedReason,
  shapeKeeper,
  suggestedTemplateName,
  textShape,
  unknownOf,
  usesOpeningLine,
  type BlockInputs,
  type RecipientChoices,
} from './writeToMany';

function person(id: string, o: Partial<Recipient> = {}): Recipient {
  return {
    contactId: id,
    name: `Person ${id}`,
    email: `${id}@example.com`,
    sendable: true,
    reason: null,
    company: { id: `co-${id}`, name: `Co ${id}`, color: '#123456', mono: 'C', logoUrl: null },
    values: { 'contact.first_name': 'Ada', 'company.name': `Co ${id}`, 'ai.opening_line': 'From the service.' },
    openingLines: ['From the service.', 'Second.', 'Third.'],
    ...o,
  };
}
const none: RecipientChoices = { excluded: new Set(), overrides: {}, lineIndex: {} };
const body = 'Hi {{contact.first_name}},\n\n{{ai.opening_line}}';

describe('recipient states', () => {
  it.each([
    ['not sendable', person('a', { sendable: false, reason: 'Unsubscribed' }), none, 'skip', 'Unsubscribed'],
    ['not sendable without a reason', person('a', { sendable: false }), none, 'skip', 'Can’t be written to.'],
    ['left out', person('a'), { ...none, excluded: new Set(['a']) }, 'out', 'Left out'],
    ['no company for the opening line', person('a', { company: null, values: { 'contact.first_name': 'Ada' }, openingLines: [] }), none, 'skip', 'No value for {{ai.opening_line}}'],
    ['ready', person('a'), none, 'ready', 'Ready'],
  ])('%s', (_name, r, choices, state, text) => {
    expect(recipientState(r, choices, 'write', ['S', body])).toMatchObject({ state, text });
  });

  it('takes a fallback for a missing opening line and ignores template-only fields in template mode', () => {
    const r = person('a', { company: null, values: {}, openingLines: [] });
    expect(recipientState(r, none, 'write', ['S', '{{ai.opening_line | Hello.}}']).state).toBe('ready');
    expect(recipientState(r, none, 'template', ['S', '<a href="{{unsubscribe_url}}">x</a>']).state).toBe('ready');
    expect(unknownOf('template', ['{{unsubscribe_url}} {{postal_address}} {{nope}}'])).toEqual(['nope']);
  });

  it.each([
    // A field counts as needed when it is used once without a fallback; unknown fields never do.
    ['write', ['{{company.name|you}} at {{company.name}}', '{{nope}} {{contact.first_name}}'], ['company.name', 'contact.first_name']],
    ['write', ['{{company.name|you}}', 'plain text'], []],
    ['template', ['S', '{{unsubscribe_url}} {{company.city}}'], ['company.city']],
  ] as const)('in %s mode reads the needed fields of %j once: %j', (mode, texts, fields) => {
    expect(neededFields(mode, texts)).toEqual(fields);
  });

  it('keeps the shape of the texts over words that add no field, and changes it with a field, a blank or the line', () => {
    const keep = shapeKeeper();
    const shape = (subject: string, text: string) => keep(textShape('write', subject, text, null));
    const start = shape('Hi', 'Dear {{contact.first_name}},');
    expect(shape('Hi there', 'Dear {{contact.first_name}}, a word')).toBe(start);
    expect(shape('Hi', 'Dear {{contact.first_name}}, {{company.name')).toBe(start);
    const withField = shape('Hi', 'Dear {{contact.first_name}}, {{company.name}}');
    expect(withField).not.toBe(start);
    expect(shape('Hi!', 'Dear {{contact.first_name}}, {{company.name}} more')).toBe(withField);
    expect(shape(' ', 'Dear {{contact.first_name}},')).not.toBe(withField);
    expect(textShape('write', 'Hi', '{{ai.opening_line}} {{nope}}', null)).toEqual({ needed: ['ai.opening_line'], unknown: ['nope'], usesLine: true, written: true });
    expect(textShape('template', 'Hi', 'ignored', '<p>{{company.city}}</p>').needed).toEqual(['company.city']);
  });

  it('cycles the profile lines and puts an override first', () => {
    const r = person('a');
    expect([0, 1, 2, 3].map((i) => effectiveValues(r, { ...none, lineIndex: { a: i } })['ai.opening_line'])).toEqual(['From the service.', 'Second.', 'Third.', 'From the service.']);
    expect(effectiveValues(r, { ...none, overrides: { a: { text: 'Mine.', source: 'edited' } } })['ai.opening_line']).toBe('Mine.');
  });

  it('sends only the changed lines of ready people, and names the missing fields per count', () => {
    const people = [person('a'), person('b'), person('c', { sendable: false })];
    const choices: RecipientChoices = { excluded: new Set(), overrides: { b: { text: 'Edited.', source: 'edited' }, c: { text: 'X.', source: 'ai' } }, lineIndex: {} };
    expect(openingLinesToSend(people, choices, 'write', ['S', body])).toEqual({ b: 'Edited.' });
    expect(openingLinesToSend(people, choices, 'write', ['S', 'no line'])).toEqual({});
    expect(usesOpeningLine(['{{ ai.opening_line |x}}'])).toBe(true);
    expect(lineTargets(people, choices).map((r) => r.contactId)).toEqual(['a']);
    const states = [person('x', { values: {} , company: null, openingLines: [] }), person('y', { values: { 'company.name': 'Y', 'ai.opening_line': 'L.' }, openingLines: [] })].map((r) => recipientState(r, none, 'write', ['S', body]));
    expect(missingSummary(states)).toBe('2 without {{contact.first_name}} · 1 without {{ai.opening_line}}');
  });
});

describe('sending and saving', () => {
  const ok: BlockInputs = {
    permission: null, recipientsLoaded: true, mailboxesLoaded: true, canSendCount: 1, workspaceLoaded: true, postalAddress: '1 Road',
    mode: 'write', templateChosen: false, written: true, unknown: [], ready: 2, writingLines: false, sender: 'me@x.com',
  };
  it.each([
    [{ permission: 'Your role cannot send email.' }, 'Your role cannot send email.'],
    [{ recipientsLoaded: false }, 'Reading who this goes to…'],
    [{ canSendCount: 0 }, 'Add an address that can send under Inbox first.'],
    [{ postalAddress: ' ' }, 'Add your postal address under Settings › Workspace first.'],
    [{ mode: 'template' as const }, 'Pick a template first.'],
    [{ written: false }, 'Write a subject and the email first.'],
    [{ unknown: ['foo'] }, '{{foo}} is not a field Ornevo can fill.'],
    [{ unknown: ['foo', 'bar'] }, '{{foo}}, {{bar}} are not fields Ornevo can fill.'],
    [{ ready: 0 }, 'Nobody’s copy is ready yet — see the list.'],
    [{ writingLines: true }, 'Wait for the opening lines to finish.'],
    [{ sender: null }, 'Loading your addresses…'],
    [{ workspaceLoaded: false, postalAddress: null }, null],
    [{ readError: 'Store offline.', mailboxesLoaded: false, sender: null }, 'Store offline.'],
  ])('blocks sending with %o', (change, reason) => {
    expect(sendBlockedReason({ ...ok, ...change })).toBe(reason);
  });

  it('blocks saving in template mode and for unknown fields', () => {
    expect(saveBlockedReason(null, 'template', true, [])).toBe('Switch to Write to save your own text as a template.');
    expect(saveBlockedReason(null, 'write', false, [])).toBe('Write a subject and the email first.');
    expect(saveBlockedReason(null, 'write', true, ['x'])).toBe('{{x}} is not a field Ornevo can fill.');
    expect(saveBlockedReason(null, 'write', true, [])).toBeNull();
  });

  it('chooses the sender', () => {
    const boxes = [
      { address: 'old@x.com', archived: true, canSend: true },
      { address: 'first@x.com', archived: false, canSend: true },
      { address: 'Me@x.com', archived: false, canSend: true },
      { address: 'no@x.com', archived: false, canSend: false },
    ];
    expect(chooseSender(boxes, null, 'me@X.com')).toBe('Me@x.com');
    expect(chooseSender(boxes, 'first@x.com', 'me@x.com')).toBe('first@x.com');
    expect(chooseSender(boxes, 'no@x.com', null)).toBe('first@x.com');
    expect(chooseSender([], null, null)).toBeNull();
  });

  it.each([
    // The app's own account for the address names it, whoever the workspace user is.
    ['ada@acme.example', [{ address: 'Ada@acme.example', displayName: 'Ada Lindqvist' }], 'Ada Lindqvist'],
    // Without one, the workspace user's name only for the user's own address.
    ['olivia@acme.example', [], 'Olivia Owner'],
    ['ada@acme.example', [], null],
    ['ada@acme.example', [{ address: 'ada@acme.example', displayName: ' ' }], null],
    [null, [], null],
  ] as const)('names the sender %s as %s', (sender, accounts, name) => {
    expect(senderName(sender, accounts, { email: 'Olivia@acme.example', name: 'Olivia Owner' })).toBe(name);
  });

  it('suggests a template name from the subject', () => {
    expect(suggestedTemplateName('An idea for {{company.name|your team}}  in {{company.city}}')).toBe('An idea for name in city');
    expect(suggestedTemplateName('  ')).toBe('Personalized email');
    expect(suggestedTemplateName('x'.repeat(200))).toHaveLength(120);
  });

  it('runs two workers over a shared queue and stops taking work once aborted', async () => {
    const controller = new AbortController();
    const done: number[] = [];
    let running = 0;
    let most = 0;
    await runPool([1, 2, 3, 4, 5, 6], 2, controller.signal, async (n) => {
      running++;
      most = Math.max(most, running);
      await new Promise((r) => setTimeout(r, 5));
      done.push(n);
      running--;
      if (n === 3) controller.abort();
    });
    expect(most).toBe(2);
    expect(done.length).toBeLessThan(6);
  });
});
