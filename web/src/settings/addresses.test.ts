import { describe, expect, it } from 'vitest';
import type { AccountView } from '../bridge/types';
import { accountSummary, deleteConfirmed, domainColor, newInboxDomains, signOutAllQuestion, signOutQuestion } from './addresses';

const account = (over: Partial<AccountView>): AccountView => ({
  id: 'a', address: 'ann@x.test', displayName: '', color: '#000', state: 'active', askPassword: false, notify: true, unread: 0, aliases: [], ...over,
});

describe('address screens', () => {
  it('summarises a row', () => {
    expect(accountSummary(account({ state: 'locked', aliases: ['h@x.test'], askPassword: true }))).toBe('locked · 1 alias · asks for the password');
    expect(accountSummary(account({ aliases: ['a', 'b'] }))).toBe('2 aliases');
    expect(accountSummary(account({}))).toBe('');
  });

  it('names unsent mail in the sign-out questions', () => {
    expect(signOutQuestion('ann@x.test', [])).toMatch(/^Sign out of ann@x\.test\?/);
    expect(signOutQuestion('ann@x.test', ['Hi'])).toBe("1 message hasn't been sent yet (Hi). Sign out anyway?");
    expect(signOutQuestion('ann@x.test', ['Hi', 'Yo'])).toBe("2 messages haven't been sent yet (Hi, Yo). Sign out anyway?");
    expect(signOutAllQuestion(3, 0)).toMatch(/^Sign out of all 3 addresses/);
    expect(signOutAllQuestion(3, 2)).toMatch(/^2 messages haven't been sent yet from these addresses/);
  });

  it('enables Delete for the address in any case, with blanks around it', () => {
    expect(deleteConfirmed('  ANN@X.test ', 'ann@x.test')).toBe(true);
    expect(deleteConfirmed('ann@x.tes', 'ann@x.test')).toBe(false);
  });

  it('offers one New inbox domain per active account domain, and none for a locked one', () => {
    const list = [account({ id: '1', address: 'a@x.test' }), account({ id: '2', address: 'b@X.test' }), account({ id: '3', address: 'c@y.test', state: 'locked' })];
    expect(newInboxDomains(list).map((d) => [d.domain, d.account.id])).toEqual([['x.test', '1']]);
    expect(newInboxDomains([account({ state: 'locked' })])).toEqual([]);
  });

  it('colours a domain by its hash, without case', () => {
    expect(domainColor('Acme.example')).toBe(domainColor('acme.example'));
    expect(['#1795cf', '#7c5cff', '#e5484d', '#12a594', '#f76b15', '#d6409f', '#3e63dd', '#46a758']).toContain(domainColor('x.test'));
  });
});
