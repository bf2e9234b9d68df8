// The workspace resources the pages read, each with its one query: its key (beginning with the
// resource and the account), its read, and how long it keeps. A failed read stays an error: every
// page that reads a resource reads it here, so none of them turns a failure into an empty list or
// a missing record, and the page shows the error where the data would be. A page adds only what is
// its own (whether it reads at all, a poll, a longer keep).
import { queryOptions } from '@tanstack/react-query';
import { audiencesApi } from './api/audiences';
import { accountApi } from './api/account';
import { agentSettingsApi, companiesApi, type CompaniesQuery } from './api/companies';
import { offersApi } from './api/offers';
import { sandboxesApi } from './api/sandboxes';
import { workspaceTemplatesApi } from './api/templates';
import { isUnreadable, readableRows } from './records';

type AccountId = string | null;

/**
 * The companies filter as the request sends it (texts trimmed, empty members left out), kept as an
 * object in the key: a search for any text, "total" included, never shares an entry with the
 * unfiltered read, and two reads that send one request share one.
 */
function companiesFilter(query: CompaniesQuery): { q?: string; status?: string; category?: string } {
  const filter: { q?: string; status?: string; category?: string } = {};
  const q = query.q?.trim();
  if (q) filter.q = q;
  if (query.status) filter.status = query.status;
  if (query.category) filter.category = query.category;
  return filter;
}

/** The key every company list begins with: invalidating it reaches each search, the count and the choices. */
export const companiesKey = (accountId: AccountId) => ['wsCompanies', accountId] as const;

function companies(accountId: AccountId, query: CompaniesQuery = {}) {
  const filter = companiesFilter(query);
  return queryOptions({ queryKey: [...companiesKey(accountId), filter], queryFn: ({ signal }) => companiesApi.list(filter, { signal }), retry: false });
}

export const workspaceQueries = {
  /** GET /mailboxes: the addresses the workspace sends from. */
  mailboxes: (accountId: AccountId) =>
    queryOptions({ queryKey: ['wsMailboxes', accountId], queryFn: ({ signal }) => accountApi.mailboxes(false, { signal }), retry: false }),
  /** GET /workspace: its name and postal address. */
  workspace: (accountId: AccountId) =>
    queryOptions({ queryKey: ['wsWorkspace', accountId], queryFn: ({ signal }) => accountApi.workspace({ signal }), retry: false }),
  /** The assistants installed on the workspace's API server. */
  aiProviders: (accountId: AccountId) =>
    queryOptions({ queryKey: ['wsAiProviders', accountId], queryFn: ({ signal }) => workspaceTemplatesApi.aiProviders({ signal }), staleTime: 60_000, retry: 1 }),
  /** The published templates a send can start from. */
  publishedTemplates: (accountId: AccountId) =>
    queryOptions({
      queryKey: ['wsPublishedTemplates', accountId],
      queryFn: async ({ signal }) => (await workspaceTemplatesApi.list(null, { signal })).filter((t) => t.status === 'published'),
      retry: false,
    }),
  /** The enrichment agent's settings, which Company AI and the company pages read too. */
  agentSettings: (accountId: AccountId) =>
    queryOptions({ queryKey: ['wsAgentSettings', accountId], queryFn: ({ signal }) => agentSettingsApi.get({ signal }), retry: false }),
  /** The audiences with their counts; the ones that do not read are kept apart, to be shown as such. */
  audiences: (accountId: AccountId, use: string) =>
    queryOptions({ queryKey: ['wsAudiences', accountId, use], queryFn: ({ signal }) => audiencesApi.list({ signal }), retry: false }),
  /** GET /companies with a filter: the list, its searches, and (unfiltered) the tab's count. */
  companies,
  /** Every company, unfiltered: its rows that do not read are left out of a picker. */
  companyChoices: (accountId: AccountId) =>
    queryOptions({ ...companies(accountId), select: (list) => readableRows(list.items), staleTime: 0 }),
  /** The sandboxes; the ones that do not read are kept apart, to be shown as such. */
  sandboxes: (accountId: AccountId) =>
    queryOptions({
      queryKey: ['sandboxes', accountId],
      queryFn: async ({ signal }) => {
        const rows = await sandboxesApi.list({ signal });
        return { sandboxes: readableRows(rows), unreadable: rows.filter(isUnreadable) };
      },
    }),
  /** The workspace's offers. */
  offers: (accountId: AccountId) =>
    queryOptions({ queryKey: ['wsOffers', accountId], queryFn: ({ signal }) => offersApi.list({ signal }), retry: false }),
};
