// A write of the workspace as a TanStack Query mutation: one busy state and one error per write,
// the queries it changes named once, and a write the service carried out although its answer does
// not read taken as done. Every write of the pages goes through here (the lint keeps it so).
//
// A write runs once per answer: from the first call until it settles, further calls join the one
// in flight. The busy state reaches the button only at the next render, after a second click of a
// quick double click has already landed, so the guard is kept outside React, set in the click
// itself; `inFlight()` answers it for a key pressed before the busy state is drawn.
//
// A write, once sent, keeps its ending whatever its form does next. When what started it goes
// before the answer (its component unmounts, `shown` turns false, or the form is reset or
// cancelled while it is on its way) its ending is told in the notices of `leftWrites`, a failure
// with the way back to the edit. Each write must say how it is named there, or why it needs no
// notice (`reportedElsewhere`): `leftBehind` is required, so no write can forget it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useMutation, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { acceptedWrite, type WrittenRecord } from './client';
import { WriteTrack, type LeftBehind } from './writeTrack';

export { reportedElsewhere, writeErrorText, type LeftBehind, type ReportedElsewhere } from './writeTrack';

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
  /** What the write is called, and where its edit is, should what started it go before the answer; or why no notice is needed. */
  leftBehind: LeftBehind<V>;
  /** The message of a failed write left behind, when the error carries none. */
  failedText?: string;
  /** Whether what started the write is still shown: a write is left when this turns false, as when its component goes. */
  shown?: boolean;
}

export function useWrite<V = void, T = unknown>(write: (variables: V) => Promise<T>, options: WriteOptions<V, T>) {
  const client = useQueryClient();
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  const [track] = useState(() => new WriteTrack<V, WriteOutcome<T>>(
    () => latest.current.leftBehind,
    () => latest.current.failedText ?? 'The service did not save it.',
  ));
  useEffect(() => track.leave, [track]);
  const shown = options.shown ?? true;
  useEffect(() => {
    if (!shown) track.leave();
  }, [shown, track]);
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
  const { mutateAsync: start, reset: clear } = mutation;
  const mutateAsync = useCallback((variables: V): Promise<WriteOutcome<T>> => track.start(variables, start), [track, start]);
  const mutate = useCallback((variables: V): void => void mutateAsync(variables).catch(() => {}), [mutateAsync]);
  // A reset clears a settled result; a write still on its way is left, and tells its own ending.
  const reset = useCallback(() => {
    track.leave();
    clear();
  }, [track, clear]);
  return { ...mutation, mutate, mutateAsync, reset, inFlight: track.inFlight };
}

/** A write as its hook answers it, for a component that draws a write its parent owns. */
export type Write<V, T> = ReturnType<typeof useWrite<V, T>>;
