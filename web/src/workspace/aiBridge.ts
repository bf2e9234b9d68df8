// The local AI bridge on this computer: its address and paired flag in local storage, and the
// three calls that tell whether it can lend an assistant (ping, pair, providers). Every request
// stays on the loopback address and is aborted after its time limit.
import { readText, removeKey, storageKeys, writeText } from '../shared/storage';
import type { AiProvider } from './records';

export const defaultBridgeUrl = 'http://localhost:4141';

export function bridgeUrl(): string {
  return (readText(storageKeys.aiBridgeUrl) || defaultBridgeUrl).replace(/\/+$/, '');
}
export const bridgePaired = (): boolean => readText(storageKeys.aiBridgePaired) === '1';
export function setBridgePaired(paired: boolean): void {
  if (paired) writeText(storageKeys.aiBridgePaired, '1');
  else removeKey(storageKeys.aiBridgePaired);
}

/** Whether the page itself is served from this computer. */
export function onLoopbackOrigin(hostname: string = globalThis.location?.hostname ?? ''): boolean {
  return hostname === 'localhost' || hostname === '127.0.0.1' || hostname === '[::1]' || hostname === '::1' || hostname.endsWith('.localhost');
}

export class BridgeError extends Error {
  constructor(message: string, readonly code: string | null) {
    super(message);
  }
}

async function bridgeCall<T>(path: string, init: RequestInit, limitMs: number): Promise<T> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), limitMs);
  try {
    // `targetAddressSpace` marks the request as one to this computer for browsers that ask.
    const response = await fetch(`${bridgeUrl()}${path}`, { ...init, signal: abort.signal, targetAddressSpace: 'loopback' } as RequestInit);
    const body: unknown = await response.json().catch(() => null);
    if (!response.ok) {
      const error = body && typeof body === 'object' ? (body as { error?: { message?: unknown; code?: unknown } }).error : undefined;
      throw new BridgeError(typeof error?.message === 'string' ? error.message : `Bridge answered ${response.status}`, typeof error?.code === 'string' ? error.code : null);
    }
    return body as T;
  } finally {
    clearTimeout(timer);
  }
}

export const aiBridge = {
  ping: (limitMs = 90_000) => bridgeCall<{ version: number; paired: boolean }>('/ping', {}, limitMs),
  pair: () => bridgeCall<{ paired?: boolean }>('/pair', { method: 'POST' }, 130_000),
  providers: () => bridgeCall<{ bridge: { version: number; machine: string }; providers: AiProvider[] }>('/providers', {}, 15_000),
};
