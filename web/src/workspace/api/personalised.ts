// Personalised sends: the recipients of a selection, the send itself, and the
// assistant's context and stream.
import { apiFetch, apiRead, keyed, type ApiOptions, type WriteKey } from '../client';
import { personalisedSendResultSchema, recipientsAnswerSchema, recipientsContextSchema } from '../records';

export type Selection = { contactIds: string[] } | { audienceId: string } | { companyIds: string[] };

export type SendContent = { templateId: string; subject?: string | null } | { subject: string; body: string };

export interface PersonalisedSend {
  selection: Selection;
  from: string;
  content: SendContent;
  openingLines?: Record<string, string> | null;
  excludeContactIds?: string[] | null;
}

export interface AiContextBody { contactIds: string[]; companyIds: string[]; audienceId: string | null; message: string; draft: unknown }

export interface AiAssistBody { message: string; history: unknown; provider: string; model?: string; draft: unknown }

/** The send's body: the selection, `from`, the content, then the lines and exclusions when there are any. */
export function sendBody(send: PersonalisedSend): Record<string, unknown> {
  const body: Record<string, unknown> = { ...send.selection, from: send.from };
  const c = send.content;
  if ('templateId' in c) {
    body.templateId = c.templateId;
    if (c.subject) body.subject = c.subject;
  } else {
    body.subject = c.subject;
    body.body = c.body;
  }
  if (send.openingLines && Object.keys(send.openingLines).length > 0) body.openingLines = send.openingLines;
  if (send.excludeContactIds && send.excludeContactIds.length > 0) body.excludeContactIds = send.excludeContactIds;
  return body;
}

export const personalisedApi = {
  recipients: (selection: Selection, o: { signal?: AbortSignal } = {}) =>
    apiRead('/personalized-emails/recipients', recipientsAnswerSchema, { ...o, method: 'POST', json: selection }),
  send: (send: PersonalisedSend, o: WriteKey = {}) => apiRead('/personalized-emails', personalisedSendResultSchema, { ...keyed(o), method: 'POST', json: sendBody(send) }),
  aiContext: (body: AiContextBody, o: { signal?: AbortSignal } = {}) =>
    apiRead('/personalized-emails/ai/context', recipientsContextSchema, { ...o, method: 'POST', json: body }),
  /** The assistant's answer as a stream of JSON lines; read with the assist reader. */
  assist: (selection: Selection, body: AiAssistBody, o: ApiOptions = {}) =>
    apiFetch('/personalized-emails/ai/assist', { ...o, method: 'POST', json: { ...selection, ...body } }),
};
