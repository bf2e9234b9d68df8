// A read the person asks for with a click (a download, a file read by the service to preview it),
// as a mutation: one busy state and one error, started when asked, never on its own. It changes
// nothing in the workspace, so it is no write: what it reads goes nowhere when its page goes.
import { useMutation } from '@tanstack/react-query';

export function useRead<V = void, T = unknown>(read: (variables: V) => Promise<T>, options: { onDone?: (answer: T, variables: V) => void; onFailed?: (error: Error, variables: V) => void } = {}) {
  return useMutation({ mutationFn: read, onSuccess: options.onDone, onError: options.onFailed });
}
