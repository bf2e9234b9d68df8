// The companies: list, add, edit, enrichment, logo, writing to them, the people
// found on their sites, their CSV import and the enrichment agent's settings.
import { apiFetch, apiRequest, queryText, seg, type ApiOptions } from '../client';
import type { Company, CompanyImportPreview, CompanyImportResult, CompanyList } from '../records';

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
  list: (query: CompaniesQuery = {}, o: Signal = {}) => apiRequest<CompanyList>(`/companies${companiesQueryText(query)}`, o),
  create: (c: NewCompany) => {
    const body: Json = { website: c.website };
    if (c.name) body.name = c.name;
    body.enrich = c.enrich;
    if (c.sources && c.sources.length > 0) body.sources = c.sources;
    if (c.country) body.country = c.country;
    return apiRequest<{ company: Company; existing: boolean }>('/companies', { method: 'POST', json: body });
  },
  get: (id: string, o: Signal = {}) => apiRequest<Company>(company(id), o),
  update: (id: string, changes: Json) => apiRequest<Company>(company(id), { method: 'PATCH', json: changes }),
  remove: (id: string) => apiRequest<void>(company(id), { method: 'DELETE' }),
  enrich: (id: string) => apiRequest<Company>(`${company(id)}/enrich`, { method: 'POST' }),
  applyEnrichment: (id: string, a: EnrichApply) =>
    apiRequest<Company>(`${company(id)}/enrich/apply`, {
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
  review: (id: string) => apiRequest<Company>(`${company(id)}/review`, { method: 'POST' }),
  setLogo: (id: string, logo: unknown) => apiRequest<Company>(`${company(id)}/logo`, { method: 'POST', json: logo }),
  setLogoUrl: (id: string, url: string) => apiRequest<Company>(`${company(id)}/logo/url`, { method: 'POST', json: { url } }),
  removeLogo: (id: string) => apiRequest<Company>(`${company(id)}/logo`, { method: 'DELETE' }),
  sendEmail: (id: string, email: unknown) => apiRequest<unknown>(`${company(id)}/emails`, { method: 'POST', json: email }),
  openingLine: (id: string, contactId: string, avoid: string[], o: { signal?: AbortSignal } = {}) =>
    apiRequest<{ line: string }>(`${company(id)}/opening-line`, { ...o, method: 'POST', json: { contactId, avoid } }),
  /** The assistant's answer as a stream of JSON lines; read with the assist reader. */
  assist: (id: string, body: unknown, o: ApiOptions = {}) =>
    apiFetch(`${company(id)}/ai/assist`, { ...o, method: 'POST', json: body }),
  context: (id: string, body: CompanyContextBody) =>
    apiRequest<{ context: unknown; message: string; token: string }>(`${company(id)}/ai/context`, { method: 'POST', json: body }),
  addFoundPerson: (companyId: string, personId: string, audienceId: string | null) =>
    apiRequest<Company>(`${company(companyId)}/people-found/${seg(personId)}/add`, { method: 'POST', json: { audienceId } }),
  dismissFoundPerson: (companyId: string, personId: string) =>
    apiRequest<Company>(`${company(companyId)}/people-found/${seg(personId)}/dismiss`, { method: 'POST' }),
  addAllFound: (companyId: string, audienceId: string | null) =>
    apiRequest<Company>(`${company(companyId)}/people-found/add-all`, { method: 'POST', json: { audienceId } }),
  importPreview: (file: Blob, mapping?: unknown, name?: string, o: Signal = {}) => {
    const form = new FormData();
    if (mapping !== undefined) form.append('mapping', JSON.stringify(mapping));
    form.append('file', file, name);
    return apiRequest<CompanyImportPreview>('/companies/import/preview', { method: 'POST', body: form, signal: o.signal });
  },
  importFile: (file: Blob, options: CompanyImportOptions = {}, name?: string) => {
    const form = new FormData();
    if (options.mapping !== undefined) form.append('mapping', JSON.stringify(options.mapping));
    if (options.onDuplicate !== undefined) form.append('onDuplicate', options.onDuplicate);
    if (options.enrich !== undefined) form.append('enrich', options.enrich ? 'true' : 'false');
    form.append('file', file, name);
    return apiRequest<CompanyImportResult>('/companies/import', { method: 'POST', body: form });
  },
};

export const agentSettingsApi = {
  get: (o: Signal = {}) => apiRequest<{ settings: { useAi: boolean; [member: string]: unknown }; [member: string]: unknown }>('/companies/agent-settings', o),
  save: (settings: unknown) => apiRequest<unknown>('/companies/agent-settings', { method: 'PUT', json: settings }),
  reset: () => apiRequest<unknown>('/companies/agent-settings', { method: 'DELETE' }),
  promptPreview: (o: Signal = {}) => apiRequest<unknown>('/companies/agent-settings/prompt-preview', o),
};
