import { describe, expect, it } from 'vitest';
import * as v from 'valibot';
import { AssistError, maxAssistLineBytes, readAssistStream, type AssistEvent } from './assistStream';

/** A result with a reply, and whatever else it holds. */
const replied = v.looseObject({ reply: v.optional(v.string()) });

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
      replied,
      (e) => seen.push(e),
    );
    expect(seen).toEqual([{ type: 'status', text: 'a' }, { type: 'progress', chars: 5 }]);
    expect(result).toEqual({ reply: 'Grüße', model: 'm' });
  });

  it('refuses a result whose members are not of their kind, naming the member', async () => {
    const e = await failure(readAssistStream(streamOf(['{"type":"result","reply":7}\n']), replied));
    expect(e).toMatchObject({ code: 'ai_malformed', message: "The assistant's answer could not be read (reply: expected string, got 7)." });
  });

  it('takes a last result line without its line feed', async () => {
    expect(await readAssistStream(streamOf(['{"type":"status"}\n{"type":"result","reply":"x"}']), replied)).toEqual({ reply: 'x' });
  });

  it.each([
    ['no result', ['{"type":"status"}\n'], 'The answer ended before a result arrived.', 502, 'ai_incomplete'],
    ['an error line', ['{"type":"error","message":"Quota","status":429,"code":"quota"}\n'], 'Quota', 429, 'quota'],
    ['a bare error line', ['{"type":"error"}\n{"type":"result"}\n'], 'The assistant failed', 502, 'ai_error'],
  ])('fails on %s', async (_name, chunks, message, status, code) => {
    const e = await failure(readAssistStream(streamOf(chunks), replied));
    expect([e.message, e.status, e.code]).toEqual([message, status, code]);
  });

  it.each([
    ['the error object', { error: { message: 'Nope', code: 'forbidden' } }, 'Nope', 'forbidden'],
    ['a message list', { message: ['a', 'b'] }, 'a, b', 'request_failed'],
    ['no JSON', null, 'Request failed (500)', 'request_failed'],
  ])('reads a refused request from %s', async (_name, body, message, code) => {
    const response = body === null ? new Response('oops', { status: 500 }) : Response.json(body, { status: 500 });
    const e = await failure(readAssistStream(response, replied));
    expect([e.message, e.status, e.code]).toEqual([message, 500, code]);
  });

  it('fails on a response without a body', async () => {
    const e = await failure(readAssistStream(new Response(null, { status: 200 }), replied));
    expect([e.message, e.status, e.code]).toEqual(['No answer', 502, 'empty']);
  });

  // A result line of exactly `bytes` bytes (its line feed not counted).
  const resultLine = (bytes: number) => {
    const head = '{"type":"result","reply":"';
    return `${head}${'x'.repeat(bytes - head.length - 2)}"}`;
  };
  const pieces = (text: string, size: number) => {
    const out: string[] = [];
    for (let at = 0; at < text.length; at += size) out.push(text.slice(at, at + size));
    return out;
  };

  it.each([
    ['a long line split across many pieces', pieces(`{"type":"log","text":"${'a'.repeat(5000)}"}\n${resultLine(900)}\n`, 7), 8192],
    ['a line just at the cap', [resultLine(64), '\n'], 64],
    ['a line at the cap ending with CRLF', ['{"type":"status"}\r\n', resultLine(63), '\r\n'], 64],
    ['several lines in one piece', [`{"type":"status"}\n\n{"type":"progress"}\r\n${resultLine(40)}`], 64],
    ['a line of the default cap', pieces(`${resultLine(maxAssistLineBytes)}\n`, 65_536), undefined],
  ])('reads %s', async (_name, chunks, cap) => {
    const seen: AssistEvent[] = [];
    const result = await readAssistStream(streamOf(chunks), replied, (e) => seen.push(e), cap);
    expect(typeof result.reply).toBe('string');
    expect(seen.every((e) => typeof e.type === 'string')).toBe(true);
  });

  it.each([
    ['a line one byte over the cap', [resultLine(65), '\n'], 64],
    ['an endless line without a line feed', pieces('x'.repeat(4096), 16), 1000],
    ['an over-long line ended in the same piece', [`{"type":"status"}\n${resultLine(200)}\n`], 64],
    ['a line over the default cap', pieces(`${resultLine(maxAssistLineBytes + 1)}\n`, 65_536), undefined],
  ])('ends the answer on %s', async (_name, chunks, cap) => {
    const e = await failure(readAssistStream(streamOf(chunks), replied, () => {}, cap));
    expect(e.code).toBe('ai_line_too_long');
    expect(e.status).toBe(502);
    expect(e.message).toMatch(/^The assistant sent a line longer than \d+ KiB, so the answer was stopped\.$/);
  });
});
