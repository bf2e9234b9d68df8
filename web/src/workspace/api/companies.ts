// The companies: list, add, edit, enrichment, logo, writing to them, the people
// found on their sites, their CSV import and the enrichment agent's settings.
import { apiFetch, apiRead, apiSend, keyed, queryText, seg, type ApiOptions, type WriteKey } from '../client';
import {
  agentSettingsDocumentSchema,
  companyCreatedSchema,
  companyEmailSentSchema,
  companyImportPreviewSchema,
  companyImportResultSchema,
  companyListSchema,
  companySchema,
  enrichContextSchema,
  foundAddedSchema,
  openingLineSchema,
  promptPreviewSchema,
  type AgentSettings,
} from '../records';

type Signal = { signal?: AbortSignal };
type Json = Record<string, unknown>;

export interface CompaniesQuery { q?: string | null; status?: string | null; category?: string | null }

export interface NewCompany { website: string; name?: string | null; enrich: boolean; sources?: string[] | null; country?: string | null }

export interface EnrichApply {
  token: string;
  patch: Json;
  provider: string;
  model?: string | null;
  reply: string;
  durationMs: number;
  sources?: unknown;
  logo?: unknown;
  people?: unknown;
  social?: unknown;
  categories?: unknown;
}

export type CompanyContextBody = { message: string; draft: unknown; language?: string | null } | { message: 'Enrich from website'; mode: 'enrich' };

export interface CompanyImportOptions { mapping?: unknown; onDuplicate?: string; enrich?: boolean }

/** The members of `body` whose values are present, in their given order. */
function present(body: Json): Json {
  return Object.fromEntries(Object.entries(body).filter(([, v]) => v !== undefined && v !== null));
}

const company = (id: string) => `/companies/${seg(id)}`;

export function companiesQueryText(query: CompaniesQuery): string {
  return queryText([['q', query.q?.trim() || undefined], ['status', query.status || undefined], ['category', query.category || undefined]]);
}

export const companiesApi = {
  list: (query: CompaniesQuery = {}, o: Signal = {}) => apiRead(`/companies${companiesQueryText(query)}`, companyListSchema, o),
  create: (c: NewCompany, o: WriteKey = {}) => {
    const body: Json = { website: c.website };
    if (c.name) body.name = c.name;
    body.enrich = c.enrich;
    if (c.sources && c.sources.length > 0) body.sources = c.sources;
    if (c.country) body.country = c.country;
    return apiRead('/companies', companyCreatedSchema, { ...keyed(o), method: 'POST', json: body });
  },
  get: (id: string, o: Signal = {}) => apiRead(company(id), companySchema, o),
  update: (id: string, changes: Json) => apiRead(company(id), companySchema, { method: 'PATCH', json: changes }),
  remove: (id: string) => apiSend(company(id), { method: 'DELETE' }),
  enrich: (id: string) => apiRead(`${company(id)}/enrich`, companySchema, { method: 'POST' }),
  applyEnrichment: (id: string, a: EnrichApply) =>
    apiRead(`${company(id)}/enrich/apply`, companySchema, {
      method: 'POST',
      json: {
        token: a.token,
        patch: a.patch,
        provider: a.provider,
        ...present({ model: a.model }),
        reply: a.reply,
        durationMs: a.durationMs,
        ...present({ sources: a.sources, logo: a.logo, people: a.people, social: a.social, categories: a.categories }),
      },
    }),
  review: (id: string) => apiRead(`${company(id)}/review`, companySchema, { method: 'POST' }),
  setLogo: (id: string, logo: unknown) => apiRead(`${company(id)}/logo`, companySchema, { method: 'POST', json: logo }),
  setLogoUrl: (id: string, url: string) => apiRead(`${company(id)}/logo/url`, companySchema, { method: 'POST', json: { url } }),
  removeLogo: (id: string) => apiRead(`${company(id)}/logo`, companySchema, { method: 'DELETE' }),
  sendEmail: (id: string, email: unknown, o: WriteKey = {}) => apiRead(`${company(id)}/emails`, companyEmailSentSchema, { ...keyed(o), method: 'POST', json: email }),
  /** The company composer sends the chosen offer too (null for none); Write to many sends no offer member. */
  openingLine: (id: string, contactId: string, avoid: string[], o: { signal?: AbortSignal } = {}, offerId?: string | null) =>
    apiRead(`${company(id)}/opening-line`, openingLineSchema, {
      ...o,
      method: 'POST',
      json: offerId === undefined ? { contactId, avoid } : { contactId, offerId, avoid },
    }),
  /** The assistant's answer as a stream of JSON lines; read with the assist reader. */
  assist: (id: string, body: unknown, o: ApiOptions = {}) =>
    apiFetch(`${company(id)}/ai/assist`, { ...o, method: 'POST', json: body }),
  context: (id: string, body: CompanyContextBody) =>
    apiRead(`${company(id)}/ai/context`, enrichContextSchema, { method: 'POST', json: body }),
  addFoundPerson: (companyId: string, personId: string, audienceId: string | null) =>
    apiRead(`${company(companyId)}/people-found/${seg(personId)}/add`, foundAddedSchema, { method: 'POST', json: { audienceId } }),
  dismissFoundPerson: (companyId: string, personId: string) =>
    apiRead(`${company(companyId)}/people-found/${seg(personId)}/dismiss`, foundAddedSchema, { method: 'POST' }),
  addAllFound: (companyId: string, audienceId: string | null) =>
    apiRead(`${company(companyId)}/people-found/add-all`, foundAddedSchema, { method: 'POST', json: { audienceId } }),
  importPreview: (file: Blob, mapping?: unknown, name?: string, o: Signal = {}) => {
    const form = new FormData();
    if (mapping !== undefined) form.append('mapping', JSON.stringify(mapping));
    form.append('file', file, name);
    return apiRead('/companies/import/preview', companyImportPreviewSchema, { method: 'POST', body: form, signal: o.signal });
  },
  importFile: (file: Blob, options: CompanyImportOptions = {}, name?: string) => {
    const form = new FormData();
    if (options.mapping !== undefined) form.append('mapping', JSON.stringify(options.mapping));
    if (options.onDuplicate !== undefined) form.append('onDuplicate', options.onDuplicate);
    if (options.enrich !== undefined) form.append('enrich', options.enrich ? 'true' : 'false');
    form.append('file', file, name);
    return apiRead('/companies/import', companyImportResultSchema, { method: 'POST', body: form });
  },
};

export const agentSettingsApi = {
  get: (o: Signal = {}) => apiRead('/companies/agent-settings', agentSettingsDocumentSchema, o),
  save: (settings: AgentSettings) => apiRead('/companies/agent-settings', agentSettingsDocumentSchema, { method: 'PUT', json: settings }),
  reset: () => apiRead('/companies/agent-settings', agentSettingsDocumentSchema, { method: 'DELETE' }),
  promptPreview: (o: Signal = {}) => apiRead('/companies/agent-settings/prompt-preview', promptPreviewSchema, o),
};
