// A write of the workspace as a TanStack Query mutation: one busy state and one
// error per write, the queries it changes named once, and a write the service
// carried out although its answer does not read taken as done.
//
// A write runs once per answer: from the first call until it settles, further
// calls join the one in flight. The busy state reaches the button only at the
// next render, after a second click of a quick double click has already
// landed, so the guard is a ref, set in the click itself.
//
// A write whose component goes while it is on its way (a drawer closed on a
// save) is not forgotten: with `leftBehind` it says how it ended in the
// notices of `leftWrites`, a failure with the way back to the edit.
import { useCallback, useEffect, useRef } from 'react';
import { useMutation, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { acceptedWrite, type WrittenRecord } from './client';
import { leftWhileSaving, leftWriteFailed, leftWriteSaved, type LeftWrite } from './leftWrites';

export interface WriteOutcome<T> {
  /** The answer as read, or null when the service made the change but its answer does not read. */
  answer: T | null;
  /** With no answer: the id and name the unread answer still named, where it did. */
  written: WrittenRecord | null;
}

export interface WriteOptions<V, T> {
  /** The queries the write changes, read again once it is done. */
  invalidates?: (variables: V, outcome: WriteOutcome<T>) => readonly QueryKey[];
  /** What the page does with a done write (a flash, closing a dialog). */
  onDone?: (outcome: WriteOutcome<T>, variables: V) => void;
  /** What the page does beside showing the error (moving focus back to the field, say). */
  onFailed?: (error: Error, variables: V) => void;
  /** What the write is called, and where its edit is, should its component go before the answer. */
  leftBehind?: (variables: V) => LeftWrite;
  /** The message of a failed write left behind, when the error carries none. */
  failedText?: string;
  /** Whether what started the write is still shown: a write is left when this turns false, as when its component goes. */
  shown?: boolean;
}

interface Running<V, T> { variables: V; done: Promise<WriteOutcome<T>>; left: number | null }

/** The write in flight, if any, is left: it gets its notice, unless it has one. */
function leave<V, T>(running: Running<V, T> | null, leftBehind: ((variables: V) => LeftWrite) | undefined): void {
  if (running && running.left === null && leftBehind) running.left = leftWhileSaving(leftBehind(running.variables));
}

/** The write's error as the page shows it. */
export const writeErrorText = (error: unknown, fallback: string): string => (error instanceof Error && error.message ? error.message : fallback);

export function useWrite<V = void, T = unknown>(write: (variables: V) => Promise<T>, options: WriteOptions<V, T> = {}) {
  const client = useQueryClient();
  // The write in flight (its variables and its promise), and its notice once its component went.
  const running = useRef<Running<V, T> | null>(null);
  const leftBehind = useRef(options.leftBehind);
  useEffect(() => {
    leftBehind.current = options.leftBehind;
  });
  useEffect(() => () => leave(running.current, leftBehind.current), []);
  const shown = options.shown ?? true;
  useEffect(() => {
    if (!shown) leave(running.current, leftBehind.current);
  }, [shown]);
  const mutation = useMutation({
    mutationFn: async (variables: V): Promise<WriteOutcome<T>> => {
      try {
        return { answer: await write(variables), written: null };
      } catch (error) {
        const written = acceptedWrite(error);
        if (written) return { answer: null, written };
        throw error;
      }
    },
    onSuccess: (outcome, variables) => {
      for (const queryKey of options.invalidates?.(variables, outcome) ?? []) void client.invalidateQueries({ queryKey });
      options.onDone?.(outcome, variables);
    },
    onError: (error, variables) => options.onFailed?.(error, variables),
  });
  const { mutateAsync: start } = mutation;
  const failedText = options.failedText ?? 'The service did not save it.';
  const mutateAsync = useCallback(
    (variables: V): Promise<WriteOutcome<T>> => {
      if (running.current) return running.current.done;
      const now: Running<V, T> = { variables, done: start(variables), left: null };
      running.current = now;
      now.done.then(
        () => {
          if (now.left !== null) leftWriteSaved(now.left);
        },
        (error: unknown) => {
          if (now.left !== null) leftWriteFailed(now.left, writeErrorText(error, failedText));
        },
      ).finally(() => {
        if (running.current === now) running.current = null;
      });
      return now.done;
    },
    [start, failedText],
  );
  const mutate = useCallback((variables: V): void => void mutateAsync(variables).catch(() => {}), [mutateAsync]);
  return { ...mutation, mutate, mutateAsync };
}
