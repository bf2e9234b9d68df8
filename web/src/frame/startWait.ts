// A bounded wait at the start: the first render waits for an answer that
// usually comes within a moment, never for one that is slow or fails.

/** Settles when `work` settles or after `waitMs`, whichever comes first; never rejects. */
export function settledWithin(work: Promise<unknown>, waitMs: number): Promise<void> {
  return Promise.race([
    work.then(
      () => {},
      () => {},
    ),
    new Promise<void>((resolve) => setTimeout(resolve, waitMs)),
  ]);
}
