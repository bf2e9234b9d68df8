// Company AI's own check of the AI bridge on this computer: the same ping,
// pairing and providers as every panel, with Company AI's version floor and
// its own words for each way it can end.
import type { BridgeProvider } from '../../workspace/ai';

export const companyBridgeVersion = 6;
/** Bridges before this one write only in English. */
export const languageBridgeVersion = 9;

export interface ProbeClient {
  enabled?: () => boolean;
  setPaired(paired: boolean): void;
  ping(timeoutMs: number, signal?: AbortSignal): Promise<{ paired?: boolean; version?: number }>;
  pair(signal?: AbortSignal): Promise<unknown>;
  providers(signal?: AbortSignal): Promise<{ bridge: { version: number; machine: string }; providers: BridgeProviderRow[] }>;
}
export type BridgeProviderRow = BridgeProvider;

export type CompanyBridgeStatus =
  | { state: 'idle' }
  | { state: 'probing' }
  | { state: 'pairing' }
  | { state: 'online'; machine: string; providers: BridgeProviderRow[]; version: number }
  | { state: 'offline'; reason: string; denied?: boolean };

export const companyBridgeTexts = {
  old: 'Your AI bridge is from an older version. Stop it, update it to the current version, and start it again.',
  denied: 'Not allowed. The answer in the terminal was no.',
  notRunning: 'The bridge is not running right now.',
  noAnswer: 'No answer. If the browser asked whether this site may connect to your computer, choose Allow and press Connect again.',
  nobody: 'No bridge answered on this computer.',
} as const;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const isTimeout = (e: unknown) => (e instanceof DOMException && (e.name === 'AbortError' || e.name === 'TimeoutError')) || (e instanceof Error && e.name === 'AbortError') || /abort/i.test(messageOf(e));
const isNetwork = (e: unknown) => messageOf(e) === 'Failed to fetch' || /network/i.test(messageOf(e));
const isDenied = (e: unknown) => typeof e === 'object' && e !== null && (e as { code?: unknown }).code === 'denied';

/** One probe: "probing", then "pairing" when the bridge has not met this page, then online or offline with the reason. */
export async function probeCompanyBridge(pressed: boolean, client: ProbeClient, onStep: (s: CompanyBridgeStatus) => void = () => {}, offReason?: string): Promise<CompanyBridgeStatus> {
  if (client.enabled && !client.enabled()) return { state: 'offline', reason: offReason ?? companyBridgeTexts.notRunning };
  try {
    onStep({ state: 'probing' });
    const ping = await client.ping(pressed ? 90_000 : 2_500);
    if (!ping.paired) {
      onStep({ state: 'pairing' });
      await client.pair(AbortSignal.timeout(130_000));
    }
    const answer = await client.providers(AbortSignal.timeout(15_000));
    if (!(answer.bridge.version >= companyBridgeVersion)) return { state: 'offline', reason: companyBridgeTexts.old };
    client.setPaired(true);
    return { state: 'online', machine: answer.bridge.machine, providers: answer.providers, version: answer.bridge.version };
  } catch (e) {
    if (isDenied(e)) {
      client.setPaired(false);
      return { state: 'offline', reason: companyBridgeTexts.denied, denied: true };
    }
    if (isTimeout(e)) return { state: 'offline', reason: pressed ? companyBridgeTexts.noAnswer : companyBridgeTexts.notRunning };
    if (isNetwork(e)) return { state: 'offline', reason: pressed ? companyBridgeTexts.nobody : companyBridgeTexts.notRunning };
    return { state: 'offline', reason: messageOf(e) };
  }
}
