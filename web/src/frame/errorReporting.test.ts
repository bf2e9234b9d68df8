import { describe, expect, it } from 'vitest';
import { makeErrorReporter } from './errorReporting';

describe('interface error reports', () => {
  it('sends errors and rejections with their texts, skips engine refusals, and stops after five', () => {
    const sent: [string, string | null][] = [];
    const send = makeErrorReporter(async (message, stack) => void sent.push([message, stack]));
    const error = new Error('boom');
    send({ code: 'not_found', message: 'This message is no longer on this device.' });
    send(error);
    send('plain text');
    send(undefined);
    send(new Error(''));
    for (let i = 0; i < 5; i++) send(new Error(`more ${i}`));
    expect(sent.map(([m]) => m)).toEqual(['boom', 'plain text', 'Unknown error', 'Unknown error', 'more 0']);
    expect(sent[0][1]).toBe(error.stack);
    expect(sent[1][1]).toBeNull();
  });

  it('does not count the browser\'s ResizeObserver notice as a crash', () => {
    const sent: string[] = [];
    const send = makeErrorReporter(async (message) => void sent.push(message));
    // The window error event carries the notice as its message, with no Error object.
    send('ResizeObserver loop completed with undelivered notifications.');
    send(new Error('ResizeObserver loop limit exceeded'));
    send(new Error('real fault'));
    expect(sent).toEqual(['real fault']);
  });

  it('ignores a failing report', async () => {
    const send = makeErrorReporter(() => Promise.reject(new Error('engine gone')));
    expect(() => send(new Error('boom'))).not.toThrow();
  });
});
