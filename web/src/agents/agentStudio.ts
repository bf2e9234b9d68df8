// The agent studio as the page follows it: one status per page, told by the
// shell's "agent-studio" event, the start command, and the small rules that
// decide when the studio's view is placed, hidden or re-themed. The shell
// runs the studio and draws its view; the page only asks and follows.
import { useSyncExternalStore } from 'react';
import { inShell, invokeCommand, listenEvent } from '../bridge/shell';

export type AgentStudioStatus =
  | { state: 'idle' }
  | { state: 'starting' }
  | { state: 'open' }
  | { state: 'error'; title: string; body: string; log?: string; link?: { url: string; label: string } };

export interface StudioRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** What the studio module needs of the shell; tests pass their own. */
export interface StudioShell {
  inShell: boolean;
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  listen: (name: string, callback: (payload: unknown) => void) => Promise<() => void>;
}

const realShell: StudioShell = { inShell, invoke: (c, a) => invokeCommand(c, a), listen: listenEvent };

let current: AgentStudioStatus = { state: 'idle' };
const subscribers = new Set<() => void>();
let following = false;

export const agentStudioStatus = {
  get: (): AgentStudioStatus => current,
  set(next: AgentStudioStatus): void {
    current = next;
    for (const notify of [...subscribers]) notify();
  },
  subscribe(notify: () => void): () => void {
    subscribers.add(notify);
    return () => subscribers.delete(notify);
  },
};

export function useAgentStudioStatus(): AgentStudioStatus {
  return useSyncExternalStore(agentStudioStatus.subscribe, agentStudioStatus.get);
}

/** The shell's status record, or null for anything that is not one. */
export function readStudioStatus(value: unknown): AgentStudioStatus | null {
  if (!value || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  if (v.state === 'idle' || v.state === 'starting' || v.state === 'open') return { state: v.state };
  if (v.state !== 'error' || typeof v.title !== 'string' || typeof v.body !== 'string') return null;
  const status: AgentStudioStatus = { state: 'error', title: v.title, body: v.body };
  if (typeof v.log === 'string' && v.log !== '') status.log = v.log;
  const link = v.link as Record<string, unknown> | undefined;
  if (link && typeof link === 'object' && typeof link.url === 'string' && typeof link.label === 'string') {
    status.link = { url: link.url, label: link.label };
  }
  return status;
}

/** Once per page: every event replaces the status; the shell's own answer counts only while nothing else has. */
export function followAgentStudio(shell: StudioShell = realShell): void {
  if (following) return;
  following = true;
  void shell.listen('agent-studio', (payload) => {
    const status = readStudioStatus(payload);
    if (status) agentStudioStatus.set(status);
  });
  shell.invoke('agent_studio_status').then(
    (answer) => {
      const status = readStudioStatus(answer);
      if (status && current.state === 'idle') agentStudioStatus.set(status);
    },
    () => {},
  );
}

export function startAgentStudio(shell: StudioShell = realShell): void {
  followAgentStudio(shell);
  if (current.state === 'starting' || current.state === 'open') return;
  agentStudioStatus.set({ state: 'starting' });
  if (!shell.inShell) {
    agentStudioStatus.set({ state: 'idle' });
    return;
  }
  shell.invoke('agent_studio_start', {}).catch(() => {});
}

/** The box for the studio's view: none while a dialog is open or the pane is gone or collapsed. */
export function studioRect(pane: { getBoundingClientRect(): DOMRectReadOnly } | null, dialogOpen: boolean): StudioRect | null {
  if (!pane || dialogOpen) return null;
  const r = pane.getBoundingClientRect();
  if (!(r.width > 1 && r.height > 1)) return null;
  return { x: r.left, y: r.top, width: r.width, height: r.height };
}

/** Sends a box only when it differs from the last one sent; the first is always sent. */
export function placementSender(shell: StudioShell = realShell): (rect: StudioRect | null) => void {
  let last: string | undefined;
  return (rect) => {
    const key = JSON.stringify(rect);
    if (key === last) return;
    last = key;
    shell.invoke('agent_studio_place', { rect }).catch(() => {});
  };
}

/** Sends the theme when it differs from what was sent last. */
export function themeSender(shell: StudioShell = realShell): (dark: boolean) => void {
  let last: boolean | undefined;
  return (dark) => {
    if (dark === last) return;
    last = dark;
    shell.invoke('agent_studio_theme', { dark }).catch(() => {});
  };
}

export function goToStudioPage(page: string, shell: StudioShell = realShell): void {
  shell.invoke('agent_studio_go', { page }).catch(() => {});
}

/** Tests only: a fresh page. */
export function resetAgentStudioForTests(): void {
  current = { state: 'idle' };
  subscribers.clear();
  following = false;
}
