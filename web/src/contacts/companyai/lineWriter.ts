// Writing an opening line for one person of a company: the service's AI first,
// else the AI bridge on this computer with the facts the service handed back.
import { ApiError, companiesApi } from '../../workspace';

export type WriterKind = 'checking' | 'server' | 'bridge' | 'none';

export interface BridgeLineWriter {
  /** POST {bridge}/opening-line with the facts; answers the line. */
  openingLine(body: { facts: unknown; avoid: string[] }, signal: AbortSignal): Promise<string>;
}

export interface LineRequest { companyId: string; contactId: string; offerId: string | null; avoid: string[] }

/** The facts of a 503 answer: the service had no AI but says what a line could be written from. */
export function factsOf(error: unknown): unknown {
  if (!(error instanceof ApiError) || error.status !== 503) return undefined;
  const detail = (error.body as { error?: { detail?: { facts?: unknown } } } | null)?.error?.detail;
  return detail?.facts;
}

export async function writeOpeningLine(r: LineRequest, kind: WriterKind, bridge: BridgeLineWriter | null, signal: AbortSignal): Promise<string> {
  try {
    // The chosen offer goes along, so the line can lead into it.
    return (await companiesApi.openingLine(r.companyId, r.contactId, r.avoid, { signal }, r.offerId)).line;
  } catch (e) {
    if (signal.aborted) throw e;
    if (!(e instanceof ApiError) || e.status !== 503) throw e;
    const facts = factsOf(e);
    if (kind !== 'bridge' || !bridge || facts === undefined) throw new Error('No AI is available.');
    return bridge.openingLine({ facts, avoid: r.avoid }, signal);
  }
}
