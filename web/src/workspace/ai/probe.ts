// Reaching the local AI bridge: the panels' probe (ping, pair when needed,
// providers, version check) and the quieter connection of the opening-line
// writer. The bridge client is passed in so the steps can be tested without a
// bridge; pages use `liveBridge`.
import {
  bridgeAddress,
  bridgeOffMessage,
  bridgeProviders,
  isAbort,
  isBridgeEnabled,
  isBridgePaired,
  pairBridge,
  pingBridge,
  setBridgePaired,
  type BridgeProvider,
} from './bridge';

export interface BridgeClient {
  enabled(): boolean;
  paired(): boolean;
  setPaired(paired: boolean): void;
  address(): string;
  ping(timeoutMs: number, signal?: AbortSignal): Promise<{ paired?: boolean }>;
  pair(signal?: AbortSignal): Promise<unknown>;
  providers(signal?: AbortSignal): Promise<{ bridge: { version: number; machine: string }; providers: BridgeProvider[] }>;
}

export const liveBridge: BridgeClient = {
  enabled: isBridgeEnabled,
  paired: isBridgePaired,
  setPaired: setBridgePaired,
  address: bridgeAddress,
  ping: pingBridge,
  pair: pairBridge,
  providers: bridgeProviders,
};

/** The lowest bridge versions: the chat panels need the streamed assistant, opening lines far less. */
export const panelBridgeVersion = 13;
export const writerBridgeVersion = 4;

export type BridgeStatus =
  | { state: 'idle' }
  | { state: 'probing' }
  | { state: 'pairing' }
  | { state: 'online'; machine: string; providers: BridgeProvider[]; version: number }
  | { state: 'offline'; reason: string; denied?: boolean; off?: boolean };

export const bridgeTexts = {
  oldPanel: 'Your AI bridge is from an older version. Stop it, update it to the current version, and start it again.',
  oldWriter: 'Your AI bridge is from an older version. Stop it, update it to the current version, and start it again.',
  denied: 'Not allowed. The answer in the terminal was no.',
  notRunning: 'The bridge is not running right now.',
  noAnswer: 'No bridge answered on this computer.',
  writerNoAnswer: 'No AI bridge answered on this computer. Start it, then press Connect again.',
  writerNoProvider: 'The AI bridge found neither Claude Code nor Codex on this computer.',
} as const;

function isDenied(e: unknown): boolean {
  return e instanceof Error && 'code' in e && e.code === 'denied';
}

/**
 * The panel's probe. `onStep` hears "probing" and "pairing" as they start; the
 * answer is the status it ends in. A bridge that is turned off is never asked.
 */
export async function probeBridge(
  pressed: boolean,
  client: BridgeClient,
  onStep: (status: BridgeStatus) => void = () => {},
  signal?: AbortSignal,
): Promise<BridgeStatus> {
  if (!client.enabled()) return { state: 'offline', reason: bridgeOffMessage, off: true };
  try {
    onStep({ state: 'probing' });
    const ping = await client.ping(pressed ? 90_000 : 2_500, signal);
    if (!ping.paired) {
      onStep({ state: 'pairing' });
      await client.pair(signal);
    }
    const answer = await client.providers(signal);
    if (!(answer.bridge.version >= panelBridgeVersion)) return { state: 'offline', reason: bridgeTexts.oldPanel };
    client.setPaired(true);
    return { state: 'online', machine: answer.bridge.machine, providers: answer.providers, version: answer.bridge.version };
  } catch (e) {
    if (isDenied(e)) {
      client.setPaired(false);
      return { state: 'offline', reason: bridgeTexts.denied, denied: true };
    }
    return { state: 'offline', reason: !pressed || isAbort(e) ? bridgeTexts.notRunning : bridgeTexts.noAnswer };
  }
}

/** A pressed connection's failure, worded for the user. */
export class WriterRefusal extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'WriterRefusal';
  }
}

export interface BridgeWriter { kind: 'bridge'; address: string; provider: string; model: string | null }

/**
 * The opening-line writer's connection to the bridge. Quiet: null on any
 * failure, and no pairing asked for off a loopback page. Pressed: a failure
 * throws with the text to show.
 */
export async function connectBridgeWriter(
  pressed: boolean,
  client: BridgeClient,
  loopbackPage: boolean,
  signal?: AbortSignal,
): Promise<BridgeWriter | null> {
  const fail = (message: string): null => {
    if (pressed) throw new WriterRefusal(message);
    return null;
  };
  if (!client.enabled()) return fail(bridgeOffMessage);
  try {
    const ping = await client.ping(pressed ? 90_000 : 2_500, signal);
    if (!ping.paired) {
      if (!pressed && !loopbackPage) return null;
      await client.pair(signal);
    }
    const answer = await client.providers(signal);
    if (!(answer.bridge.version >= writerBridgeVersion)) return fail(bridgeTexts.oldWriter);
    const provider = answer.providers.find((p) => p.installed);
    if (!provider) return fail(bridgeTexts.writerNoProvider);
    client.setPaired(true);
    return { kind: 'bridge', address: client.address(), provider: provider.id, model: provider.defaultModel || null };
  } catch (e) {
    if (!pressed) return null;
    if (e instanceof WriterRefusal) throw e;
    if (isDenied(e)) {
      client.setPaired(false);
      throw new Error(bridgeTexts.denied, { cause: e });
    }
    throw new Error(bridgeTexts.writerNoAnswer, { cause: e });
  }
}
