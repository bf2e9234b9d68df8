import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BridgeError,
  bridgeAddress,
  bridgeOpeningLine,
  checkBridgeAddress,
  isLoopbackOrigin,
  loopbackOnlyMessage,
  pingBridge,
  setBridgeAddress,
  setBridgeEnabled,
} from './bridge';

const values = new Map<string, string>();
beforeEach(() => {
  values.clear();
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => values.get(k) ?? null,
    setItem: (k: string, v: string) => values.set(k, v),
    removeItem: (k: string) => values.delete(k),
  });
});
afterEach(() => vi.unstubAllGlobals());

describe('the bridge address', () => {
  it.each([
    ['http://localhost:4141', 'http://localhost:4141'],
    ['  http://127.0.0.1:5000/ ', 'http://127.0.0.1:5000'],
    ['HTTP://LOCALHOST:9', 'http://localhost:9'],
  ])('takes the loopback address %s', (text, stored) => {
    expect(checkBridgeAddress(text)).toEqual({ address: stored });
  });

  it.each([
    'http://192.168.1.10:4141',
    'http://example.com:4141',
    'http://localhost.example.com:4141',
    'http://127.0.0.1.nip.io:4141',
    'http://127.0.0.2:4141',
    'http://[::1]:4141',
    'https://localhost:4141',
    'http://user:pw@localhost:4141',
    'http://localhost:4141/path',
    'http://localhost:4141/?x=1',
    'ftp://localhost:4141',
    'localhost:4141',
    'not an address',
  ])('refuses %s with the loopback-only text', (text) => {
    expect(checkBridgeAddress(text)).toEqual({ error: loopbackOnlyMessage });
    expect(setBridgeAddress(text)).toEqual({ ok: false, error: loopbackOnlyMessage });
    expect(values.size).toBe(0);
  });

  it('stores another loopback port, removes the key for the default or an empty text, and ignores a foreign stored one', () => {
    expect(bridgeAddress()).toBe('http://localhost:4141');
    setBridgeAddress('http://127.0.0.1:5151');
    expect(bridgeAddress()).toBe('http://127.0.0.1:5151');
    setBridgeAddress('http://localhost:4141/');
    expect(values.has('ornevo-ai-bridge-url')).toBe(false);
    values.set('ornevo-ai-bridge-url', 'http://evil.example:4141');
    expect(bridgeAddress()).toBe('http://localhost:4141');
  });

  it('tells a loopback page', () => {
    expect(isLoopbackOrigin('http://127.0.0.1:1430')).toBe(true);
    expect(isLoopbackOrigin('https://LOCALHOST')).toBe(true);
    expect(isLoopbackOrigin('ornevo://app')).toBe(false);
    expect(isLoopbackOrigin('http://localhost.evil.example')).toBe(false);
  });
});

describe('bridge requests', () => {
  it('sends nothing while the bridge is off (the default)', async () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    await expect(pingBridge(2_500)).rejects.toMatchObject({ code: 'bridge_off' });
    expect(fetch).not.toHaveBeenCalled();
  });

  it('asks the stored address with the loopback hint once on, and reads a refusal from the error object', async () => {
    setBridgeEnabled(true);
    setBridgeAddress('http://127.0.0.1:5151');
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => Response.json({ error: { code: 'denied', message: 'No.' } }, { status: 403 }));
    vi.stubGlobal('fetch', fetch);
    const e = await pingBridge(2_500).catch((x: unknown) => x);
    expect(e).toBeInstanceOf(BridgeError);
    expect(e).toMatchObject({ message: 'No.', code: 'denied', status: 403 });
    expect(fetch.mock.calls[0][0]).toBe('http://127.0.0.1:5151/ping');
    expect(fetch.mock.calls[0][1]).toMatchObject({ method: 'GET', targetAddressSpace: 'loopback' });
  });

  it('aborts when the time limit passes', async () => {
    setBridgeEnabled(true);
    vi.stubGlobal('fetch', (_u: string, init: RequestInit) =>
      new Promise((_r, reject) => init.signal?.addEventListener('abort', () => reject(init.signal?.reason))),
    );
    await expect(pingBridge(20)).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('names the status of an opening line refused without a message, and refuses an answer without a line', async () => {
    setBridgeEnabled(true);
    vi.stubGlobal('fetch', async () => new Response('', { status: 500 }));
    await expect(bridgeOpeningLine({ provider: 'claude', model: null, facts: {}, avoid: [] })).rejects.toThrow('The AI bridge answered 500');
    vi.stubGlobal('fetch', async () => Response.json({ provider: 'claude' }));
    await expect(bridgeOpeningLine({ provider: 'claude', model: null, facts: {}, avoid: [] })).rejects.toThrow(BridgeError);
  });
});
