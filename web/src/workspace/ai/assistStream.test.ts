import { describe, expect, it } from 'vitest';
import { AssistError, readAssistStream, type AssistEvent } from './assistStream';

function streamOf(chunks: (string | Uint8Array)[], status = 200): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      for (const chunk of chunks) c.enqueue(typeof chunk === 'string' ? encoder.encode(chunk) : chunk);
      c.close();
    },
  });
  return new Response(body, { status });
}

async function failure(p: Promise<unknown>): Promise<AssistError> {
  try {
    await p;
  } catch (e) {
    if (e instanceof AssistError) return e;
    throw e;
  }
  throw new Error('did not fail');
}

describe('readAssistStream', () => {
  it('hands progress on and answers the result without its type, across chunk and UTF-8 boundaries', async () => {
    const bytes = new TextEncoder().encode('{"type":"result","reply":"Grüße","model":"m"}');
    const split = bytes.indexOf(0xc3) + 1; // inside the two bytes of "ü"
    const seen: AssistEvent[] = [];
    const result = await readAssistStream(
      streamOf(['{"type":"status","te', 'xt":"a"}\n\n  \n{"type":"progress","chars":5}\n', bytes.slice(0, split), bytes.slice(split), '\n']),
      (e) => seen.push(e),
    );
    expect(seen).toEqual([{ type: 'status', text: 'a' }, { type: 'progress', chars: 5 }]);
    expect(result).toEqual({ reply: 'Grüße', model: 'm' });
  });

  it('takes a last result line without its line feed', async () => {
    expect(await readAssistStream(streamOf(['{"type":"status"}\n{"type":"result","reply":"x"}']))).toEqual({ reply: 'x' });
  });

  it.each([
    ['no result', ['{"type":"status"}\n'], 'The answer ended before a result arrived.', 502, 'ai_incomplete'],
    ['an error line', ['{"type":"error","message":"Quota","status":429,"code":"quota"}\n'], 'Quota', 429, 'quota'],
    ['a bare error line', ['{"type":"error"}\n{"type":"result"}\n'], 'The assistant failed', 502, 'ai_error'],
  ])('fails on %s', async (_name, chunks, message, status, code) => {
    const e = await failure(readAssistStream(streamOf(chunks)));
    expect([e.message, e.status, e.code]).toEqual([message, status, code]);
  });

  it.each([
    ['the error object', { error: { message: 'Nope', code: 'forbidden' } }, 'Nope', 'forbidden'],
    ['a message list', { message: ['a', 'b'] }, 'a, b', 'request_failed'],
    ['no JSON', null, 'Request failed (500)', 'request_failed'],
  ])('reads a refused request from %s', async (_name, body, message, code) => {
    const response = body === null ? new Response('oops', { status: 500 }) : Response.json(body, { status: 500 });
    const e = await failure(readAssistStream(response));
    expect([e.message, e.status, e.code]).toEqual([message, 500, code]);
  });

  it('fails on a response without a body', async () => {
    const e = await failure(readAssistStream(new Response(null, { status: 200 })));
    expect([e.message, e.status, e.code]).toEqual(['No answer', 502, 'empty']);
  });
});
