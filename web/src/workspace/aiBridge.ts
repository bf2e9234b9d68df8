// The local AI bridge as the company pages use it: their names over the one
// bridge client in ai/bridge.ts, so the same rules hold everywhere (off until
// the user turns it on, loopback addresses only, every request aborted after
// its time limit).
import { bridgeAddress, bridgeProviders, defaultBridgeAddress, isBridgePaired, pairBridge, pingBridge, setBridgePaired } from './ai/bridge';

export { BridgeError } from './ai/bridge';
export { setBridgePaired };

export const defaultBridgeUrl = defaultBridgeAddress;
export const bridgeUrl = (): string => bridgeAddress();
export const bridgePaired = (): boolean => isBridgePaired();

/** Whether the page itself is served from this computer. */
export function onLoopbackOrigin(hostname: string = globalThis.location?.hostname ?? ''): boolean {
  return hostname === 'localhost' || hostname === '127.0.0.1' || hostname === '[::1]' || hostname === '::1' || hostname.endsWith('.localhost');
}

export const aiBridge = {
  ping: async (limitMs = 90_000): Promise<{ version: number; paired: boolean }> => {
    const answer = await pingBridge(limitMs);
    return { version: Number(answer.version), paired: answer.paired === true };
  },
  pair: () => pairBridge(),
  providers: () => bridgeProviders(),
};
