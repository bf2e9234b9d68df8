import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { audienceListSchema, companyCreatedSchema, contactPageAnswerSchema } from './records';
import { ApiError, MalformedAnswerError, acceptedWrite, apiRead, apiRequest, apiSend, errorMessage, handleSessionRevoked, retryAfterMs, setNavigate } from './client';

type Answer = { status: number; body?: unknown; raw?: string; headers?: Record<string, string> };

/** A fetch that answers the given responses in turn and records each call. */
function scripted(answers: Answer[]) {
  const calls: { url: string; init: RequestInit }[] = [];
  const fetchStub = vi.fn(async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    const a = answers[Math.min(calls.length - 1, answers.length - 1)];
    const body = a.status === 204 ? null : a.raw ?? JSON.stringify(a.body ?? {});
    return new Response(body, { status: a.status, headers: a.headers });
  });
  vi.stubGlobal('fetch', fetchStub);
  return calls;
}

const busy: Answer = { status: 429, body: { message: 'Slow down' }, headers: { 'Retry-After': '0' } };

beforeEach(() => {
  let cookie = 'ov_token=abc%20def';
  vi.stubGlobal('document', {
    get cookie() { return cookie; },
    set cookie(v: string) { cookie = v.includes('max-age=0') ? '' : v; },
  });
  vi.stubGlobal('window', { location: { pathname: '/contacts', search: '' } });
});
afterEach(() => vi.unstubAllGlobals());

describe('apiRequest', () => {
  it('sends JSON with the bearer token of the cookie and answers the parsed body', async () => {
    const calls = scripted([{ status: 200, body: { ok: 1 } }]);
    expect(await apiRequest('/contacts', { method: 'POST', json: { role: null } })).toEqual({ ok: 1 });
    expect(calls[0].url).toMatch(/\/v1\/contacts$/);
    expect(calls[0].init.body).toBe('{"role":null}');
    expect(calls[0].init.headers).toMatchObject({ Authorization: 'Bearer abc def', 'Content-Type': 'application/json' });
  });

  it('answers nothing for 204', async () => {
    scripted([{ status: 204 }]);
    expect(await apiRequest('/contacts/c1', { method: 'DELETE' })).toBeUndefined();
  });

  it.each([
    ['a GET answered 429 three times', {}, [busy, busy, busy], 3, 429],
    ['a GET answered 429 then 200', {}, [busy, { status: 200 }], 2, 200],
    ['a POST without an Idempotency-Key', { method: 'POST' }, [busy, { status: 200 }], 1, 429],
    ['a POST with an Idempotency-Key', { method: 'POST', headers: { 'Idempotency-Key': 'k1' } }, [busy, { status: 200 }], 2, 200],
    ['a Retry-After above five seconds', {}, [{ ...busy, headers: { 'Retry-After': '10' } }, { status: 200 }], 1, 429],
  ])('%s', async (_what, options, answers, sends, status) => {
    const calls = scripted(answers as Answer[]);
    const outcome = await apiRequest('/audiences', options).then(() => 200, (e: ApiError) => e.status);
    expect(calls.length).toBe(sends);
    expect(outcome).toBe(status);
  });

  it('waits its own backoff without a Retry-After', async () => {
    vi.useFakeTimers();
    try {
      const calls = scripted([{ status: 429 }, { status: 200 }]);
      const pending = apiRequest('/audiences');
      await vi.advanceTimersByTimeAsync(299);
      expect(calls.length).toBe(1);
      await vi.advanceTimersByTimeAsync(301);
      await pending;
      expect(calls.length).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('retryAfterMs', () => {
  it.each([
    [null, null],
    ['2', 2000],
    [' 10 ', 10000],
    [new Date(Date.UTC(2020, 0, 1)).toUTCString(), 0],
    [new Date(Date.UTC(2030, 0, 1, 0, 0, 3)).toUTCString(), 3000],
    ['soon', null],
  ])('%s gives %s', (header, ms) => {
    expect(retryAfterMs(header, Date.UTC(2030, 0, 1))).toBe(ms);
  });
});

describe('errorMessage', () => {
  it.each([
    [{ message: ['a', 'b'] }, 'a, b'],
    [{ message: 'Plain' }, 'Plain'],
    [{ error: { code: 'x', message: 'Inner' } }, 'Inner'],
    [undefined, 'Request failed (418)'],
  ])('%o gives %s', (body, text) => {
    expect(errorMessage(418, body)).toBe(text);
  });
});

describe('handleSessionRevoked', () => {
  const revoked = (message: string) => ({ error: { code: 'session_revoked', message } });
  it.each([
    [401, revoked('Your session needs to be renewed. Please sign in again.'), '/login?reason=session_renew'],
    [401, revoked('Signed out elsewhere.'), '/login?reason=session_revoked'],
    [401, { error: { code: 'unauthorized', message: 'No.' } }, null],
    [403, revoked('x'), null],
  ])('%d %o goes to %s', (status, body, target) => {
    const went: string[] = [];
    const previous = setNavigate((url) => went.push(url));
    try {
      expect(handleSessionRevoked(status, body)).toBe(target !== null);
      expect(went).toEqual(target ? [target] : []);
      expect(document.cookie === '').toBe(target !== null);
    } finally {
      setNavigate(previous);
    }
  });

  it('still throws the error after sending the page to the sign-in', async () => {
    const previous = setNavigate(() => {});
    try {
      scripted([{ status: 401, body: revoked('Gone.') }]);
      await expect(apiRequest('/auth/me')).rejects.toMatchObject({ name: 'ApiError', status: 401, message: 'Gone.' });
    } finally {
      setNavigate(previous);
    }
  });
});

describe('apiRead', () => {
  const audiences = { audiences: [{ id: 'a1', name: 'Leads', color: '#f00', count: 3, pinned: true }], totalContacts: 9 };

  it('answers the checked record and keeps members it does not name', async () => {
    scripted([{ status: 200, body: audiences }]);
    const list = await apiRead('/audiences', audienceListSchema);
    expect(list.audiences[0]).toEqual({ id: 'a1', name: 'Leads', color: '#f00', count: 3, pinned: true });
  });

  it.each([
    ['a member of the wrong kind', { ...audiences, totalContacts: 'nine' }, 'totalContacts: expected number, got "nine"'],
    ['a list of the wrong kind', { audiences: {}, totalContacts: 9 }, 'audiences: expected Array, got Object'],
    ['a text instead of an object', 'nope', '(answer): expected Object, got "nope"'],
  ])('turns %s into the page\'s clear error naming the member', async (_what, body, issue) => {
    scripted([{ status: 200, body }]);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = await apiRead('/audiences?x=1', audienceListSchema).then(() => null, (e: unknown) => e);
    expect(failure).toBeInstanceOf(MalformedAnswerError);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as MalformedAnswerError).message).toBe(`The service sent an answer this page cannot read (${issue}). Try again in a moment.`);
    expect((failure as MalformedAnswerError).issues[0]).toBe(`/audiences: ${issue}`);
    expect(error).toHaveBeenCalled();
  });

  it('takes a write whose answer does not read as done, naming what it made; a read stays a failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    scripted([{ status: 201, body: { company: { id: 'co-9', name: 'Fresh', city: 7 }, existing: false } }, { status: 200, body: { audiences: 'x' } }]);
    const write = await apiRead('/companies', companyCreatedSchema, { method: 'POST', json: {} }).catch((e: unknown) => e);
    expect(acceptedWrite(write)).toEqual({ id: 'co-9', name: 'Fresh' });
    const read = await apiRead('/audiences', audienceListSchema).catch((e: unknown) => e);
    expect(read).toBeInstanceOf(MalformedAnswerError);
    expect(acceptedWrite(read)).toBeNull();
    expect(acceptedWrite(new ApiError(500, 'x', undefined))).toBeNull();
  });

  it.each([
    ['an empty body', ''],
    ['a body that is not JSON', 'OK'],
    ['an HTML page', '<html><body>Saved</body></html>'],
  ])('takes a write answered by %s as done, and a read of it as the clear error', async (_what, raw) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    scripted([{ status: 200, raw }]);
    const write = await apiRead('/contacts/c1', contactPageAnswerSchema, { method: 'PATCH', json: { role: 'x' } }).catch((e: unknown) => e);
    expect(write).toBeInstanceOf(MalformedAnswerError);
    expect(acceptedWrite(write)).toEqual({ id: null, name: null });
    expect((write as Error).message).not.toMatch(/Unexpected|token|SyntaxError/);
    const read = await apiRead('/contacts', contactPageAnswerSchema).catch((e: unknown) => e);
    expect(read).toBeInstanceOf(MalformedAnswerError);
    expect(acceptedWrite(read)).toBeNull();
    expect((read as Error).message).toMatch(/^The service sent an answer this page cannot read \(\(answer\): (missing|not JSON)\)/);
    await expect(apiSend('/contacts/c1', { method: 'DELETE' })).resolves.toBeUndefined();
  });

  it('keeps the rows that read when one row of a page does not', async () => {
    const contact = { id: 'c', name: 'A', email: 'a@x', role: null, phone: null, status: 'subscribed', audiences: [], company: null, companyLink: 'nomatch', heldOutOfMarketing: false, createdAt: '2026-01-01' };
    const page = { items: [contact, { ...contact, id: 'd', email: 7 }], total: 2, page: 1, totalPages: 1, totalAll: 2, linkedAll: 0, linkCounts: { all: 2, linked: 0, unlinked: 2 } };
    scripted([{ status: 200, body: page }]);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const read = await apiRead('/contacts', contactPageAnswerSchema);
    expect(read.items[0]).toMatchObject({ id: 'c' });
    expect(read.items[1]).toEqual({ unreadable: true, index: 1, id: 'd', problem: 'email: expected string, got 7' });
    expect(logged).toHaveBeenCalledWith('[workspace] malformed answer', '/contacts: row 1 (d): email: expected string, got 7');
  });
});
