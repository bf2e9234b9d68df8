// One round of fetching older mail: each source in order, one after another;
// any failure ends the round as offline.
export type OlderState = 'idle' | 'busy' | 'done' | 'offline';

export async function fetchOlderRound(sources: readonly string[], loadOlder: (folder: string) => Promise<boolean>): Promise<OlderState> {
  let more = false;
  try {
    for (const folder of sources) if (await loadOlder(folder)) more = true;
  } catch {
    return 'offline';
  }
  return more ? 'idle' : 'done';
}
