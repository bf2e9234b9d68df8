import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { audiencesApi } from './audiences';
import { contactsApi } from './contacts';
import { sandboxesApi } from './sandboxes';
import { researchApi } from './research';
import { workspaceTemplatesApi } from './templates';
import { sendBody } from './personalised';
import { companiesApi } from './companies';

let sent: { path: string; method: string; body: unknown }[];
beforeEach(() => {
  sent = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    sent.push({ path: url.slice(url.indexOf('/v1') + 3), method: init.method ?? 'GET', body: init.body });
    return new Response('{}', { status: 200 });
  });
  // These cases look only at what is sent; the empty answers fail their records' checks.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

/** A call whose answer these cases do not read. */
const sentOnly = (call: Promise<unknown>) => call.catch(() => undefined);
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the workspace calls', () => {
  it('percent-encode every path parameter as one segment', async () => {
    await sentOnly(contactsApi.update('a/b', { role: null }));
    await sentOnly(audiencesApi.remove('aud?x'));
    await sentOnly(sandboxesApi.message('s#1', 'm/2'));
    await sentOnly(researchApi.setKey('serp api', 'k'));
    await sentOnly(workspaceTemplatesApi.publish('t/1'));
    expect(sent.map((s) => s.path)).toEqual([
      '/contacts/a%2Fb',
      '/audiences/aud%3Fx',
      '/sandboxes/s%231/messages/m%2F2',
      '/company-research/keys/serp%20api',
      '/templates/t%2F1/publish',
    ]);
    expect(sent[0].body).toBe('{"role":null}');
  });

  it.each([
    [{ page: 1, pageSize: 25 }, '/contacts?page=1&pageSize=25'],
    [{ audienceId: 'a1', q: '  ada ', companyLink: 'unlinked' as const, page: 2, pageSize: 25 }, '/contacts?audienceId=a1&q=ada&companyLink=unlinked&page=2&pageSize=25'],
    [{ q: '   ', page: 1, pageSize: 25 }, '/contacts?page=1&pageSize=25'],
  ])('write a contacts page query with only what is set: %o', async (query, path) => {
    await sentOnly(contactsApi.page(query));
    expect(sent[0].path).toBe(path);
  });

  it('leave an empty role out of a new contact and keep the members in order', async () => {
    await sentOnly(contactsApi.create({ name: 'Ada', email: 'ada@x.example', role: '', audienceIds: ['a1'] }));
    expect(sent[0].body).toBe('{"name":"Ada","email":"ada@x.example","audienceIds":["a1"]}');
  });

  it('build a personalised send from the selection, the content and what is given', () => {
    expect(sendBody({ selection: { audienceId: 'a1' }, from: 'me@x.example', content: { templateId: 't1' }, openingLines: {}, excludeContactIds: ['c2'] }))
      .toEqual({ audienceId: 'a1', from: 'me@x.example', templateId: 't1', excludeContactIds: ['c2'] });
  });

  it('send the chosen offer with a company opening line, and no offer member for Write to many', async () => {
    await sentOnly(companiesApi.openingLine('co-1', 'ct-1', ['old line'], {}, 'of-2'));
    await sentOnly(companiesApi.openingLine('co-1', 'ct-1', [], {}, null));
    await sentOnly(companiesApi.openingLine('co-1', 'ct-1', []));
    expect(sent.map((s) => s.body)).toEqual([
      '{"contactId":"ct-1","offerId":"of-2","avoid":["old line"]}',
      '{"contactId":"ct-1","offerId":null,"avoid":[]}',
      '{"contactId":"ct-1","avoid":[]}',
    ]);
  });
});
