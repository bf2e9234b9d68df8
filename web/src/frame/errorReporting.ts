// Sends the page's uncaught errors and unhandled rejections to the engine's
// diagnostics (never the engine's own refusals, which the screens show).
// A page stuck in an error loop sends only its first few.
import { engineApi } from '../bridge/engineApi';
import { isCoreError } from '../bridge/errors';

const MAX_REPORTS_PER_LOAD = 5;

// Browser notices that arrive as window errors but report no fault of the page:
// a ResizeObserver that could not deliver every notification in one frame
// delivers them in the next one.
const BENIGN_NOTICES = [
  'ResizeObserver loop completed with undelivered notifications.',
  'ResizeObserver loop limit exceeded',
];

function isBenignNotice(message: string): boolean {
  return BENIGN_NOTICES.some((notice) => message.includes(notice));
}

let installed = false;

/** The reporter the listeners call; exported for its tests. */
export function makeErrorReporter(report: (message: string, stack: string | null) => Promise<unknown>) {
  let sent = 0;
  return (value: unknown) => {
    if (isCoreError(value)) return;
    const error = value instanceof Error ? value : null;
    const message = error ? error.message : value == null ? '' : String(value);
    if (isBenignNotice(message)) return;
    if (sent >= MAX_REPORTS_PER_LOAD) return;
    sent += 1;
    void report(message || 'Unknown error', error?.stack || null).catch(() => {});
  };
}

export function installErrorReporting(): void {
  if (installed) return;
  installed = true;
  const send = makeErrorReporter((message, stack) => engineApi.reportError('javascript', message, stack));
  window.addEventListener('error', (e) => send(e.error ?? e.message));
  window.addEventListener('unhandledrejection', (e) => send(e.reason));
}
