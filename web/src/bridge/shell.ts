// The one road from the page to the shell: commands, events, and the in-shell
// flag. Inside the desktop shell the page has the shell's bridge object
// (`__OV_SHELL__`); in a plain browser the same calls go to the development
// host on the page's own origin ("/call", "/events"), so the interface runs
// without the shell.
import { isCoreError } from './errors';

interface ShellBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, callback: (message: { event: string; payload: unknown }) => void): () => void;
  platform?: string;
}

declare global {
  interface Window {
    __OV_SHELL__?: ShellBridge;
  }
}

function shellBridge(): ShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__OV_SHELL__;
}

/** Decided once at load: the page runs inside the shell. */
export const inShell: boolean = shellBridge() !== undefined;

export function shellPlatform(): string | undefined {
  return shellBridge()?.platform;
}

// The shell's script world hands errors over as text; an error record arrives as
// its JSON form and is turned back into the record.
function shellError(error: unknown): unknown {
  if (typeof error !== 'string') return error;
  const text = error.trim();
  if (!text.startsWith('{')) return error;
  try {
    const parsed: unknown = JSON.parse(text);
    return isCoreError(parsed) ? parsed : error;
  } catch {
    return error;
  }
}

async function devCall(args: unknown): Promise<unknown> {
  const response = await fetch('/call', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(args),
    credentials: 'same-origin',
  });
  let reply: unknown;
  try {
    reply = await response.json();
  } catch {
    reply = { code: 'network', message: `The development host answered ${response.status}.` };
  }
  if (reply && typeof reply === 'object' && 'err' in reply) throw (reply as { err: unknown }).err;
  if (response.status !== 200) throw reply;
  return reply && typeof reply === 'object' ? (reply as { ok?: unknown }).ok : undefined;
}

/**
 * A shell command with its arguments. Outside the shell only `mail` is served
 * (by the development host); any other command answers null without a request.
 */
export async function invokeCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = shellBridge();
  if (shell) {
    try {
      return (await shell.invoke(command, args)) as T;
    } catch (error) {
      throw shellError(error);
    }
  }
  if (command !== 'mail') return null as T;
  return (await devCall(args)) as T;
}

type Listener = (payload: unknown) => void;

// Outside the shell one event stream from "/events" serves every "core-event"
// subscriber. The engine does not replay what a page missed, so the stream is
// opened before the page's first reads (`coreEventsReady`), and what it brings
// before anyone subscribes is kept for the first subscriber, as the shell's own
// bridge keeps early events. After a dropped stream comes back, subscribers get
// a `resync`: whatever changed meanwhile was not heard.
const devCoreListeners = new Set<Listener>();
const EARLY_KEPT = 64;
let devEarly: unknown[] = [];
let devReady: Promise<void> | null = null;
// How long the first reads wait for a stream that neither opens nor fails.
const STREAM_WAIT_MS = 1000;

function toDevListeners(payload: unknown): void {
  if (devCoreListeners.size === 0) {
    devEarly.push(payload);
    if (devEarly.length > EARLY_KEPT) devEarly.shift();
    return;
  }
  for (const listener of [...devCoreListeners]) listener(payload);
}

function openDevStream(): Promise<void> {
  if (devReady) return devReady;
  if (typeof EventSource === 'undefined') return (devReady = Promise.resolve());
  const stream = new EventSource('/events', { withCredentials: true });
  // Reads have begun without the stream: after a break, or when the page
  // stopped waiting for a stream that was slow to open.
  let unheard = false;
  devReady = new Promise<void>((ready) => {
    const giveUp = () => {
      unheard = true;
      ready();
    };
    const timer = setTimeout(giveUp, STREAM_WAIT_MS);
    stream.onopen = () => {
      clearTimeout(timer);
      if (unheard) toDevListeners({ type: 'resync' });
      unheard = false;
      ready();
    };
    // A page without the stream still starts: it only misses live changes.
    stream.onerror = () => {
      clearTimeout(timer);
      giveUp();
    };
  });
  stream.onmessage = (message) => {
    let payload: unknown;
    try {
      payload = JSON.parse(message.data as string);
    } catch {
      return;
    }
    toDevListeners(payload);
  };
  return devReady;
}

/**
 * Answers once the engine's events will reach this page: at once inside the
 * shell (its bridge keeps what comes early), once the development host's
 * stream is open outside it. Reads made after it miss no later change.
 */
export function coreEventsReady(): Promise<void> {
  return shellBridge() ? Promise.resolve() : openDevStream();
}

/** Subscribes to a shell event; answers the function that ends the subscription. */
export async function listenEvent(name: string, callback: Listener): Promise<() => void> {
  const shell = shellBridge();
  if (shell) return shell.listen(name, (message) => callback(message.payload));
  if (name === 'core-event') {
    devCoreListeners.add(callback);
    void openDevStream();
    const kept = devEarly;
    devEarly = [];
    // After this call returns, as a live event would come.
    if (kept.length) setTimeout(() => kept.forEach((payload) => callback(payload)), 0);
    return () => devCoreListeners.delete(callback);
  }
  const handler = (e: Event) => callback((e as CustomEvent).detail);
  window.addEventListener(`ov-host:${name}`, handler);
  return () => window.removeEventListener(`ov-host:${name}`, handler);
}

/** The engine's call surface through the command `mail`. */
export function callMethod<T = unknown>(method: string, args: Record<string, unknown> = {}): Promise<T> {
  return invokeCommand<T>('mail', { method, args });
}

export function onCoreEvent(callback: (event: { type: string; [member: string]: unknown }) => void) {
  return listenEvent('core-event', (payload) => {
    if (payload && typeof payload === 'object' && typeof (payload as { type?: unknown }).type === 'string') {
      callback(payload as { type: string });
    }
  });
}

let toldDark: boolean | undefined;

/**
 * Tells the shell whether the page is dark, once per change: its own dialogs
 * (questions, file choosers) and the agent studio take the same colours.
 */
export function sendWindowTheme(dark: boolean): void {
  if (!inShell || dark === toldDark) return;
  toldDark = dark;
  invokeCommand('agent_studio_theme', { dark }).catch(() => {});
}
