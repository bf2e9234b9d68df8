// The bookkeeping of one write hook, apart from React: the write on its way (further calls join it
// until it settles), and what becomes of it once whatever started it lets go of it. A write is let
// go of when its component goes, when the view it belongs to is no longer shown, and when its form
// is reset or cancelled while it is still on its way; from then on its ending is told in the left
// writes' notices, never in the form, so no later edit or reset can take that ending away.
import { leftWhileSaving, leftWriteFailed, leftWriteSaved, type LeftWrite } from './leftWrites';

/** A write whose ending its form never needs to tell once it is left, and why. */
export interface ReportedElsewhere { reportedElsewhere: string }

/**
 * What a write is called and where its edit is, should what started it go before its answer; or,
 * for a write whose ending is told elsewhere anyway, why it needs no notice.
 */
export type LeftBehind<V> = ((variables: V) => LeftWrite) | ReportedElsewhere;

/** The opt-out of the left writes' notices, with its reason. */
export const reportedElsewhere = (why: string): ReportedElsewhere => ({ reportedElsewhere: why });

/** The service's message of a failed write, or the write's own text when it carries none. */
export const writeErrorText = (error: unknown, fallback: string): string => (error instanceof Error && error.message ? error.message : fallback);

interface Running<V, T> { variables: V; done: Promise<T>; settled: boolean; left: number | null }

export class WriteTrack<V, T> {
  private running: Running<V, T> | null = null;

  /** `leftBehind` and `failedText` are asked when they are needed, so they may change between renders. */
  constructor(private readonly leftBehind: () => LeftBehind<V>, private readonly failedText: () => string) {}

  /** Starts the write, or answers the one on its way: a second click of a double click joins the first. */
  start(variables: V, send: (variables: V) => Promise<T>): Promise<T> {
    if (this.running && !this.running.settled) return this.running.done;
    const now: Running<V, T> = { variables, done: send(variables), settled: false, left: null };
    this.running = now;
    now.done.then(
      () => {
        now.settled = true;
        if (now.left !== null) leftWriteSaved(now.left);
      },
      (error: unknown) => {
        now.settled = true;
        if (now.left !== null) leftWriteFailed(now.left, writeErrorText(error, this.failedText()));
      },
    );
    return now.done;
  }

  /** Whether a write is on its way: true from the call itself, before any render shows it. */
  readonly inFlight = (): boolean => this.running !== null && !this.running.settled;

  /**
   * Lets go of the write on its way, if any: its ending is told in the notices from now on (unless
   * it is told elsewhere), and the next call starts a write of its own.
   */
  readonly leave = (): void => {
    const now = this.running;
    if (!now || now.settled) return;
    this.running = null;
    const described = this.leftBehind();
    if (typeof described === 'function' && now.left === null) now.left = leftWhileSaving(described(now.variables));
  };
}
