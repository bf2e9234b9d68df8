// The bridge status every page shares: one probe at a time (a second request
// joins the running one), its steps and its outcome heard by every panel.
import { liveBridge, probeBridge, type BridgeClient, type BridgeStatus } from './probe';

let status: BridgeStatus = { state: 'idle' };
let running: Promise<BridgeStatus> | null = null;
const listeners = new Set<() => void>();

function set(next: BridgeStatus) {
  status = next;
  for (const l of listeners) l();
}

export function bridgeStatus(): BridgeStatus {
  return status;
}

export function subscribeBridgeStatus(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Probes the bridge, or joins the probe already running. */
export function runBridgeProbe(pressed: boolean, client: BridgeClient = liveBridge): Promise<BridgeStatus> {
  if (running) return running;
  running = probeBridge(pressed, client, set).then((end) => {
    running = null;
    set(end);
    return end;
  });
  return running;
}

/** Forgets the outcome (after the user turns the bridge off or changes its address). */
export function resetBridgeStatus(): void {
  if (!running) set({ state: 'idle' });
}
