// The reader of a streamed assistant answer: JSON lines, ending with one
// "result" line. Every other line is progress (steps, thinking, tool calls);
// an "error" line or a stream that stops before its result is a failure, never
// a shortened answer.
import * as v from 'valibot';
import { issueText } from '../records';

export class AssistError extends Error {
  readonly status: number;
  readonly code: string;
  constructor(message: string, status: number, code: string) {
    super(message);
    this.name = 'AssistError';
    this.status = status;
    this.code = code;
  }
}

export type AssistEvent = Record<string, unknown> & { type?: unknown };

function record(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

/** The error of a refused request, from the body's `error` object or its own `message`. */
export function assistErrorOf(status: number, body: unknown): AssistError {
  const b = record(body);
  const inner = record(b?.error);
  let message: string | null = null;
  if (typeof inner?.message === 'string' && inner.message) message = inner.message;
  else if (typeof b?.message === 'string' && b.message) message = b.message;
  else if (Array.isArray(b?.message) && b.message.length > 0) message = b.message.map(String).join(', ');
  const code = typeof inner?.code === 'string' && inner.code ? inner.code : 'request_failed';
  return new AssistError(message ?? `Request failed (${status})`, status, code);
}

/** One line's meaning: a result (the object without `type`), or progress; an error line throws. */
function readLine(line: string, onProgress: (event: AssistEvent) => void): Record<string, unknown> | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(line);
  } catch {
    throw new AssistError('The assistant sent a line that is not JSON.', 502, 'ai_bad_line');
  }
  const event = record(parsed);
  if (!event) throw new AssistError('The assistant sent a line that is not an object.', 502, 'ai_bad_line');
  if (event.type === 'result') {
    const { type: _type, ...result } = event;
    return result;
  }
  if (event.type === 'error') {
    const message = typeof event.message === 'string' && event.message ? event.message : 'The assistant failed';
    const status = typeof event.status === 'number' ? event.status : 502;
    const code = typeof event.code === 'string' && event.code ? event.code : 'ai_error';
    throw new AssistError(message, status, code);
  }
  onProgress(event);
  return null;
}

/** The longest line the reader holds (1 MiB): a line that long is no event the assistant sends. */
export const maxAssistLineBytes = 1024 * 1024;

const LINE_FEED = 0x0a;

/**
 * Reads a streamed assistant answer to its result. Lines are split on line
 * feeds across chunk boundaries; each line is decoded as UTF-8 once it is
 * whole, and the last line may lack its line feed. Each piece is scanned once,
 * and a line longer than `maxLineBytes` ends the answer with an error instead
 * of being held.
 */
export async function readAssistStream<S extends v.GenericSchema<unknown, object>>(
  response: Response,
  schema: S,
  onProgress: (event: AssistEvent) => void = () => {},
  maxLineBytes: number = maxAssistLineBytes,
): Promise<v.InferOutput<S>> {
  if (!response.ok) {
    let body: unknown;
    try {
      body = await response.json();
    } catch {
      body = null;
    }
    throw assistErrorOf(response.status, body);
  }
  if (!response.body) throw new AssistError('No answer', 502, 'empty');
  const reader = response.body.getReader();
  const decoder = new TextDecoder('utf-8');
  // The pieces of the line not ended yet, and their length in bytes.
  let pending: Uint8Array[] = [];
  let pendingBytes = 0;
  const found: { result: Record<string, unknown> | null } = { result: null };
  const tooLong = () =>
    new AssistError(
      `The assistant sent a line longer than ${Math.floor(maxLineBytes / 1024)} KiB, so the answer was stopped.`,
      502,
      'ai_line_too_long',
    );
  const take = (line: string) => {
    if (line.trim() === '') return;
    const r = readLine(line, onProgress);
    if (r) found.result = r;
  };
  // The bytes held for the line not ended yet, joined with `tail` (up to its line feed).
  const joined = (tail: Uint8Array) => {
    if (pending.length === 0) return tail;
    const bytes = new Uint8Array(pendingBytes + tail.length);
    let at = 0;
    for (const p of [...pending, tail]) {
      bytes.set(p, at);
      at += p.length;
    }
    pending = [];
    pendingBytes = 0;
    return bytes;
  };
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      // Line lengths are checked on the bytes, before anything is decoded.
      let start = 0;
      let last = -1;
      for (let nl = value.indexOf(LINE_FEED); nl >= 0; nl = value.indexOf(LINE_FEED, start)) {
        if ((start === 0 ? pendingBytes : 0) + nl - start > maxLineBytes) throw tooLong();
        last = nl;
        start = nl + 1;
      }
      if (last >= 0) {
        // The ended lines of this piece in one decode: a line feed never falls
        // inside a UTF-8 sequence, so they are whole text.
        for (const line of decoder.decode(joined(value.subarray(0, last))).split('\n')) take(line);
      }
      if (start < value.length) {
        pendingBytes += value.length - start;
        if (pendingBytes > maxLineBytes) throw tooLong();
        // A copy: the stream may reuse the buffer of a piece it has handed over.
        pending.push(value.slice(start));
      }
    }
  } catch (e) {
    // Nothing more of this answer is wanted; the bridge may stop sending.
    void reader.cancel().catch(() => {});
    throw e;
  }
  take(decoder.decode(joined(new Uint8Array(0))));
  if (!found.result) throw new AssistError('The answer ended before a result arrived.', 502, 'ai_incomplete');
  const read = v.safeParse(schema, found.result);
  if (!read.success) throw new AssistError(`The assistant's answer could not be read (${issueText(read.issues[0])}).`, 502, 'ai_malformed');
  return read.output;
}
