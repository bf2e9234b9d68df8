// Where a company's website is read with AI: on the workspace's server, or on this computer
// through the local AI bridge. A settings read that fails counts as no settings and the choice goes
// on (nothing turned AI off); any other failure along the way (the server's assistants, the bridge's
// ping, pairing or models) answers "server", so adding a company never waits on a bridge that is
// not there.
import { agentSettingsApi, workspaceTemplatesApi } from '../../workspace';
import { bridgeProviders, isBridgeEnabled, isBridgePaired, isLoopbackOrigin, pairBridge, pingBridge, setBridgePaired } from '../../workspace/ai';

export type Placement = 'server' | 'bridge';

export interface PlacementDeps {
  agentSettings: () => Promise<{ settings?: { useAi?: unknown } } | null>;
  serverProviders: () => Promise<{ installed: boolean }[]>;
  /** Whether the user has the bridge switched on in the assistant picker. */
  enabled: () => boolean;
  loopback: () => boolean;
  paired: () => boolean;
  ping: () => Promise<{ version?: number; paired?: boolean }>;
  pair: () => Promise<unknown>;
  bridgeProviders: () => Promise<{ installed: boolean }[]>;
}

export async function decidePlacement(deps: PlacementDeps): Promise<Placement> {
  try {
    const settings = await deps.agentSettings().catch(() => null);
    if (settings && settings.settings && settings.settings.useAi === false) return 'server';
    if ((await deps.serverProviders()).some((p) => p.installed)) return 'server';
    // A bridge the user switched off is never asked.
    if (!deps.enabled()) return 'server';
    const loopback = deps.loopback();
    if (!loopback && !deps.paired()) return 'server';
    const ping = await deps.ping();
    if (!(Number(ping.version) >= 6)) return 'server';
    if (!ping.paired) {
      if (!loopback) return 'server';
      await deps.pair();
    }
    return (await deps.bridgeProviders()).some((p) => p.installed) ? 'bridge' : 'server';
  } catch {
    return 'server';
  }
}

const liveDeps: PlacementDeps = {
  agentSettings: () => agentSettingsApi.get(),
  serverProviders: () => workspaceTemplatesApi.aiProviders(),
  enabled: isBridgeEnabled,
  loopback: () => isLoopbackOrigin(),
  paired: isBridgePaired,
  ping: () => pingBridge(2_500),
  pair: async () => {
    try {
      await pairBridge();
      setBridgePaired(true);
    } catch (err) {
      setBridgePaired(false);
      throw err;
    }
  },
  bridgeProviders: async () => (await bridgeProviders()).providers,
};

export const enrichmentPlacement = (): Promise<Placement> => decidePlacement(liveDeps);
