// How a measuring script runs: Ada's mailbox on a development host over the stand-in, opened in a
// fresh chromium, and everything it started stopped at the end, whether the measure succeeded or not.
import { launch, startAdaHost, stopAll } from '../../web/tests/browser/harness.mjs';

/** Runs `body({ host, context })` over a development host signed in as Ada and a fresh chromium. */
export async function withAdaHost(service, body, launchOptions) {
  const host = await startAdaHost(service);
  const context = await launch(launchOptions);
  try {
    return await body({ host, context });
  } finally {
    await context.close();
    stopAll();
  }
}

/** Runs a script's `main`: a failure is printed and ends the process with status 1, nothing left running. */
export function runMain(main) {
  main().catch((e) => {
    console.error(e);
    stopAll();
    process.exit(1);
  });
}
