// The stream reader over a 5 MB answer, beside JSON.parse of the same lines.
import { bench, describe } from 'vitest';
import { companyAssistAnswerSchema } from './answers';
import { readAssistStream } from './assistStream';

const line = JSON.stringify({ type: 'log', text: 'Reading the company profile and the offer that fits it — ünïcode too', n: 12345 });
const lines: string[] = [];
let size = 0;
while (size < 5 * 1024 * 1024) {
  lines.push(line);
  size += line.length + 1;
}
lines.push(JSON.stringify({ type: 'result', reply: 'done' }));
const bytes = new TextEncoder().encode(`${lines.join('\n')}\n`);
const chunk = 64 * 1024;
console.log(`stream of ${(bytes.length / 1024 / 1024).toFixed(2)} MB in ${lines.length} lines`);

function response(): Response {
  let at = 0;
  return new Response(
    new ReadableStream<Uint8Array>({
      pull(c) {
        if (at >= bytes.length) return c.close();
        c.enqueue(bytes.subarray(at, at + chunk));
        at += chunk;
      },
    }),
  );
}

describe('a 5 MB NDJSON answer', () => {
  bench('readAssistStream', async () => {
    await readAssistStream(response(), companyAssistAnswerSchema, () => {});
  });
  bench('JSON.parse of the same lines (baseline)', () => {
    for (const l of lines) JSON.parse(l);
  });
});

// One 16 MiB line without a line feed, sent in 64 KiB pieces: the reader
// stops at its line cap instead of holding and rescanning the line.
const longLine = new Uint8Array(16 * 1024 * 1024).fill(0x61);
function longResponse(): Response {
  let at = 0;
  return new Response(
    new ReadableStream<Uint8Array>({
      pull(c) {
        if (at >= longLine.length) return c.close();
        c.enqueue(longLine.subarray(at, at + chunk));
        at += chunk;
      },
    }),
  );
}
const mib = (n: number) => `${(n / 1024 / 1024).toFixed(0)} MB`;
let peakRss = 0;

describe('a 16 MiB line without a line feed', () => {
  bench(
    'readAssistStream',
    async () => {
      await readAssistStream(longResponse(), companyAssistAnswerSchema, () => {}).catch(() => {});
      peakRss = Math.max(peakRss, process.memoryUsage().rss);
    },
    {
      setup: () => {
        console.log(`resident before: ${mib(process.memoryUsage().rss)}`);
      },
      teardown: () => {
        console.log(`resident after the reads: ${mib(peakRss)}`);
      },
    },
  );
  bench('TextDecoder over the same bytes (baseline)', () => {
    new TextDecoder().decode(longLine);
  });
});
