import { describe, expect, it, vi } from 'vitest';
import { decidePlacement, type PlacementDeps } from './enrichmentPlacement';

const deps = (over: Partial<PlacementDeps> = {}): PlacementDeps => ({
  agentSettings: async () => ({ settings: { useAi: true } }),
  serverProviders: async () => [{ installed: false }],
  enabled: () => true,
  loopback: () => true,
  paired: () => true,
  ping: async () => ({ version: 6, paired: true }),
  pair: async () => undefined,
  bridgeProviders: async () => [{ installed: true }],
  ...over,
});

describe('where enrichment runs', () => {
  it.each<[string, Partial<PlacementDeps>, 'server' | 'bridge']>([
    ['a paired bridge with an assistant', {}, 'bridge'],
    ['the agent with AI switched off, even with a bridge', { agentSettings: async () => ({ settings: { useAi: false } }) }, 'server'],
    ['an assistant on the server', { serverProviders: async () => [{ installed: true }] }, 'server'],
    ['a bridge the user switched off', { enabled: () => false }, 'server'],
    ['off loopback and never paired', { loopback: () => false, paired: () => false }, 'server'],
    ['a bridge older than version 6', { ping: async () => ({ version: 5, paired: true }) }, 'server'],
    ['an unpaired bridge off loopback', { loopback: () => false, ping: async () => ({ version: 7, paired: false }) }, 'server'],
    ['a bridge without an assistant', { bridgeProviders: async () => [{ installed: false }] }, 'server'],
    ['a bridge that does not answer', { ping: async () => { throw new Error('offline'); } }, 'server'],
    ['settings that fail to load', { agentSettings: async () => { throw new Error('500'); } }, 'bridge'],
  ])('%s', async (_, over, expected) => {
    expect(await decidePlacement(deps(over))).toBe(expected);
  });

  it('pairs an unpaired bridge on loopback before asking its providers', async () => {
    const pair = vi.fn(async () => undefined);
    expect(await decidePlacement(deps({ ping: async () => ({ version: 6, paired: false }), pair }))).toBe('bridge');
    expect(pair).toHaveBeenCalledOnce();
  });
});
