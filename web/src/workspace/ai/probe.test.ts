import { describe, expect, it } from 'vitest';
import { BridgeError, bridgeOffMessage } from './bridge';
import { bridgeTexts, connectBridgeWriter, probeBridge, type BridgeClient, type BridgeStatus } from './probe';

const claude = { id: 'claude', installed: true, defaultModel: 'sonnet', models: [{ id: 'sonnet' }] };

function client(o: { enabled?: boolean; paired?: boolean; version?: number; pair?: 'yes' | 'denied'; ping?: 'down' | 'abort'; installed?: boolean } = {}) {
  const state = { paired: o.paired ?? true, calls: [] as string[] };
  const c: BridgeClient = {
    enabled: () => o.enabled ?? true,
    paired: () => state.paired,
    setPaired: (p) => {
      state.paired = p;
    },
    address: () => 'http://localhost:4141',
    async ping(timeoutMs) {
      state.calls.push(`ping ${timeoutMs}`);
      if (o.ping === 'down') throw new TypeError('Failed to fetch');
      if (o.ping === 'abort') throw new DOMException('aborted', 'AbortError');
      return { paired: o.paired ?? true };
    },
    async pair() {
      state.calls.push('pair');
      if (o.pair === 'denied') throw new BridgeError('Not allowed.', 403, 'denied');
      return { paired: true };
    },
    async providers() {
      state.calls.push('providers');
      return { bridge: { version: o.version ?? 14, machine: 'laptop' }, providers: [{ ...claude, installed: o.installed ?? true }] };
    },
  };
  return { c, state };
}

describe('the panel probe', () => {
  it('pairs when not paired, then goes online with the machine, and tells the steps as they start', async () => {
    const { c, state } = client({ paired: false });
    const steps: BridgeStatus[] = [];
    const end = await probeBridge(true, c, (s) => steps.push(s));
    expect(steps.map((s) => s.state)).toEqual(['probing', 'pairing']);
    expect(end).toMatchObject({ state: 'online', machine: 'laptop', version: 14 });
    expect(state.calls).toEqual(['ping 90000', 'pair', 'providers']);
    expect(state.paired).toBe(true);
  });

  it.each([
    ['turned off', { enabled: false }, true, { reason: bridgeOffMessage, off: true }],
    ['version 12', { version: 12 }, true, { reason: bridgeTexts.oldPanel }],
    ['a refusal', { paired: false, pair: 'denied' as const }, true, { reason: bridgeTexts.denied, denied: true }],
    ['nothing listening, pressed', { ping: 'down' as const }, true, { reason: bridgeTexts.noAnswer }],
    ['nothing listening, automatic', { ping: 'down' as const }, false, { reason: bridgeTexts.notRunning }],
    ['an abort, pressed', { ping: 'abort' as const }, true, { reason: bridgeTexts.notRunning }],
  ])('ends offline for %s', async (_name, o, pressed, expected) => {
    const { c, state } = client(o);
    expect(await probeBridge(pressed, c)).toEqual({ state: 'offline', ...expected });
    if ('enabled' in o) expect(state.calls).toEqual([]);
    if ('pair' in o) expect(state.paired).toBe(false);
  });
});

describe('the opening-line writer connection', () => {
  it('accepts a version 12 bridge that the panel refuses', async () => {
    const { c } = client({ version: 12 });
    expect(await connectBridgeWriter(false, c, true)).toEqual({ kind: 'bridge', address: 'http://localhost:4141', provider: 'claude', model: 'sonnet' });
  });

  it('asks for no pairing when quiet off a loopback page', async () => {
    const { c, state } = client({ paired: false });
    expect(await connectBridgeWriter(false, c, false)).toBeNull();
    expect(state.calls).toEqual(['ping 2500']);
  });

  it.each([
    ['an old bridge', { version: 3 }, bridgeTexts.oldWriter],
    ['no provider', { installed: false }, bridgeTexts.writerNoProvider],
    ['a refusal', { paired: false, pair: 'denied' as const }, bridgeTexts.denied],
    ['nothing listening', { ping: 'down' as const }, bridgeTexts.writerNoAnswer],
    ['the bridge off', { enabled: false }, bridgeOffMessage],
  ])('fails a pressed connection with %s, and a quiet one gives none', async (_name, o, message) => {
    await expect(connectBridgeWriter(true, client(o).c, true)).rejects.toThrow(message);
    expect(await connectBridgeWriter(false, client(o).c, true)).toBeNull();
  });
});
