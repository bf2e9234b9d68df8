// Sends the page's uncaught errors and unhandled rejections to the engine's
// diagnostics (never the engine's own refusals, which the screens show).
import { engineApi } from '../bridge/engineApi';
import { isCoreError } from '../bridge/errors';

let installed = false;

export function installErrorReporting(): void {
  if (installed) return;
  installed = true;
  const send = (value: unknown) => {
    if (isCoreError(value)) return;
    const error = value instanceof Error ? value : null;
    void engineApi.reportError('ui', error?.message ?? String(value), error?.stack ?? '').catch(() => {});
  };
  window.addEventListener('error', (e) => send(e.error ?? e.message));
  window.addEventListener('unhandledrejection', (e) => send(e.reason));
}
