import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../client';
import { noAiMessage, writeOpeningLine, type LineDeps } from './openingLine';

const bridgeWriter = { kind: 'bridge' as const, address: 'http://localhost:4141', provider: 'claude', model: null };
const unavailable = new ApiError(503, 'No AI', { error: { code: 'ai_unavailable', detail: { facts: { company: { name: 'Acme' } } } } });

function deps(server: () => Promise<{ line: string }>): LineDeps & { bridge: ReturnType<typeof vi.fn> } {
  return { server, bridge: vi.fn(async () => ({ line: 'From the bridge.' })) };
}

describe('writeOpeningLine', () => {
  it('answers the service line', async () => {
    expect(await writeOpeningLine({ kind: 'server' }, 'c1', { contactId: 'p1', avoid: [] }, undefined, deps(async () => ({ line: 'Hi.' })))).toBe('Hi.');
  });

  it('passes a 503 with facts to the bridge writer, with the avoid list', async () => {
    const d = deps(() => Promise.reject(unavailable));
    expect(await writeOpeningLine(bridgeWriter, 'c1', { contactId: 'p1', avoid: ['Old.'] }, undefined, d)).toBe('From the bridge.');
    expect(d.bridge).toHaveBeenCalledWith({ provider: 'claude', model: null, facts: { company: { name: 'Acme' } }, avoid: ['Old.'] }, undefined);
  });

  it.each([
    ['the server writer on a 503', { kind: 'server' as const }, unavailable, noAiMessage],
    ['a 503 without facts', bridgeWriter, new ApiError(503, 'No AI', { error: {} }), noAiMessage],
    ['another failure', bridgeWriter, new ApiError(404, 'No such company', null), 'No such company'],
  ])('fails for %s', async (_name, writer, error, message) => {
    const d = deps(() => Promise.reject(error));
    await expect(writeOpeningLine(writer, 'c1', { contactId: 'p1', avoid: [] }, undefined, d)).rejects.toThrow(message);
    expect(d.bridge).not.toHaveBeenCalled();
  });

  it('passes an abort on without asking the bridge', async () => {
    const d = deps(() => Promise.reject(new DOMException('aborted', 'AbortError')));
    await expect(writeOpeningLine(bridgeWriter, 'c1', { contactId: 'p1', avoid: [] }, undefined, d)).rejects.toMatchObject({ name: 'AbortError' });
    expect(d.bridge).not.toHaveBeenCalled();
  });
});
