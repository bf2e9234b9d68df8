// A write of the workspace as a TanStack Query mutation: one busy state and one
// error per write, the queries it changes named once, and a write the service
// carried out although its answer does not read taken as done.
import { useMutation, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { acceptedWrite, type WrittenRecord } from './client';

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
}

/** The write's error as the page shows it. */
export const writeErrorText = (error: unknown, fallback: string): string => (error instanceof Error && error.message ? error.message : fallback);

export function useWrite<V, T>(write: (variables: V) => Promise<T>, options: WriteOptions<V, T> = {}) {
  const client = useQueryClient();
  return useMutation({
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
}
