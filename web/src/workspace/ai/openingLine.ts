// One opening line for one person: the service writes it; when the service has
// no AI (503) it hands back the company's facts, and a connected bridge writes
// the line from those instead.
import { ApiError } from '../client';
import { companiesApi } from '../api/companies';
import { bridgeOpeningLine, isAbort } from './bridge';
import type { BridgeWriter } from './probe';

export type OpeningLineWriter = { kind: 'checking' } | { kind: 'server' } | BridgeWriter | { kind: 'none' };

export const noAiMessage = 'No AI is available.';

export interface LineDeps {
  server(companyId: string, contactId: string, avoid: string[], signal?: AbortSignal): Promise<{ line: string }>;
  bridge(body: { provider: string; model: string | null; facts: unknown; avoid: string[] }, signal?: AbortSignal): Promise<{ line: string }>;
}

const liveDeps: LineDeps = {
  server: (companyId, contactId, avoid, signal) => companiesApi.openingLine(companyId, contactId, avoid, { signal }),
  bridge: bridgeOpeningLine,
};

function member(value: unknown, key: string): unknown {
  return value !== null && typeof value === 'object' && key in value ? (value as Record<string, unknown>)[key] : undefined;
}

/** The `facts` a 503 carries in its error's `detail`, or null. */
export function factsOf(e: unknown): unknown {
  if (!(e instanceof ApiError) || e.status !== 503) return null;
  const facts = member(member(member(e.body, 'error'), 'detail'), 'facts');
  return facts !== null && typeof facts === 'object' ? facts : null;
}

export async function writeOpeningLine(
  writer: OpeningLineWriter,
  companyId: string,
  ask: { contactId: string; avoid: string[] },
  signal?: AbortSignal,
  deps: LineDeps = liveDeps,
): Promise<string> {
  let facts: unknown;
  try {
    return (await deps.server(companyId, ask.contactId, ask.avoid, signal)).line;
  } catch (e) {
    if (isAbort(e) || signal?.aborted) throw e;
    if (!(e instanceof ApiError) || e.status !== 503) throw e instanceof Error ? e : new Error(String(e));
    facts = factsOf(e);
  }
  if (writer.kind !== 'bridge' || !facts) throw new Error(noAiMessage);
  return (await deps.bridge({ provider: writer.provider, model: writer.model, facts, avoid: ask.avoid }, signal)).line;
}
