// The shared bridge status as React state, the automatic probe of a panel, and
// the server's list of assistants.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import {
  bridgeStatus,
  isBridgeEnabled,
  isBridgePaired,
  isLoopbackOrigin,
  runBridgeProbe,
  subscribeBridgeStatus,
  workspaceQueries,
  type AiProvider,
  type BridgeStatus,
} from './aiDeps';

export function useBridgeStatus(): BridgeStatus {
  return useSyncExternalStore(subscribeBridgeStatus, bridgeStatus, bridgeStatus);
}

/**
 * Probes the bridge once when a panel opens (only when it is turned on, and the
 * page is on this computer or was paired before), and gives the pressed probe.
 */
export function useBridgeProbe(): { status: BridgeStatus; connect: () => void } {
  const status = useBridgeStatus();
  useEffect(() => {
    if (bridgeStatus().state === 'idle' && isBridgeEnabled() && (isLoopbackOrigin() || isBridgePaired())) void runBridgeProbe(false);
  }, []);
  const connect = useCallback(() => void runBridgeProbe(true), []);
  return { status, connect };
}

function useServerProvidersQuery() {
  const accountId = useApp((s) => s.accountId);
  return useQuery(workspaceQueries.aiProviders(accountId));
}

/**
 * The server's assistants; none when they could not be listed (the pickers say
 * why, through useServerProvidersError). Null until known.
 */
export function useServerProviders(): AiProvider[] | null {
  const q = useServerProvidersQuery();
  if (q.isError) return [];
  return q.data ?? null;
}

/** Why the server's assistants could not be listed, or null. */
export function useServerProvidersError(): string | null {
  const q = useServerProvidersQuery();
  return q.isError ? q.error.message : null;
}
