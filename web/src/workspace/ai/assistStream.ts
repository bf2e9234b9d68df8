// The reader of a streamed assistant answer: JSON lines, ending with one
// "result" line. Every other line is progress (steps, thinking, tool calls);
// an "error" line or a stream that stops before its result is a failure, never
// a shortened answer.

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

/**
 * Reads a streamed assistant answer to its result. Lines are split on line
 * feeds across chunk boundaries (UTF-8 decoded as a stream); the last line
 * may lack its line feed.
 */
export async function readAssistStream<R extends object = Record<string, unknown>>(
  response: Response,
  onProgress: (event: AssistEvent) => void = () => {},
): Promise<R> {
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
  let pending = '';
  const found: { result: Record<string, unknown> | null } = { result: null };
  const take = (line: string) => {
    if (line.trim() === '') return;
    const r = readLine(line, onProgress);
    if (r) found.result = r;
  };
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pending += decoder.decode(value, { stream: true });
    let start = 0;
    for (let nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n', start)) {
      take(pending.slice(start, nl));
      start = nl + 1;
    }
    pending = start > 0 ? pending.slice(start) : pending;
  }
  pending += decoder.decode();
  take(pending);
  if (!found.result) throw new AssistError('The answer ended before a result arrived.', 502, 'ai_incomplete');
  return found.result as R;
}
