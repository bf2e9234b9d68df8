// The contacts: the paged list, adding, editing, linking, deleting, and the
// import, restore and export of the contacts backup.
import { ApiError, apiFetch, apiRead, apiSend, errorMessage, keyed, queryText, seg, type WriteKey } from '../client';
import { contactPageAnswerSchema, contactSchema, countSchema, importResultSchema, restorePreviewSchema, restoreResultSchema } from '../records';

type Signal = { signal?: AbortSignal };

export interface ContactsQuery {
  audienceId?: string | null;
  q?: string | null;
  companyLink?: 'linked' | 'unlinked' | null;
  page: number;
  pageSize: number;
}

export interface NewContact { name: string; email: string; role?: string | null; audienceIds: string[] }

export type RestoreTarget = { audienceId: string } | { newAudience: string } | { createAudiences: boolean };

export interface RestoreOptions {
  mapping: string[];
  target: RestoreTarget;
  onDuplicate: 'skip' | 'update';
}

/** The query of a contacts page: only the members that are set, in the service's order. */
export function contactsQueryText(query: ContactsQuery): string {
  const q = query.q?.trim();
  const link = query.companyLink === 'linked' || query.companyLink === 'unlinked' ? query.companyLink : undefined;
  return queryText([
    ['audienceId', query.audienceId || undefined],
    ['q', q || undefined],
    ['companyLink', link],
    ['page', query.page],
    ['pageSize', query.pageSize],
  ]);
}

function fileForm(file: Blob, name?: string): FormData {
  const form = new FormData();
  form.append('file', file, name);
  return form;
}

/** The file name of a Content-Disposition header's filename="…", or null. */
export function dispositionName(header: string | null): string | null {
  const m = header?.match(/filename="([^"]*)"/i);
  return m ? m[1] : null;
}

export const contactsApi = {
  page: (query: ContactsQuery, o: Signal = {}) => apiRead(`/contacts${contactsQueryText(query)}`, contactPageAnswerSchema, o),
  create: (contact: NewContact, o: WriteKey = {}) => {
    const body: Record<string, unknown> = { name: contact.name, email: contact.email };
    if (contact.role) body.role = contact.role;
    body.audienceIds = contact.audienceIds;
    return apiRead('/contacts', contactSchema, { ...keyed(o), method: 'POST', json: body });
  },
  update: (id: string, change: { role: string | null } | { phone: string | null }) =>
    apiRead(`/contacts/${seg(id)}`, contactSchema, { method: 'PATCH', json: change }),
  setCompany: (id: string, change: { companyId: string | null } | { mode: 'auto' }) =>
    apiRead(`/contacts/${seg(id)}/company`, contactSchema, { method: 'PATCH', json: change }),
  remove: (id: string) => apiSend(`/contacts/${seg(id)}`, { method: 'DELETE' }),
  removeMany: (ids: string[]) => apiRead('/contacts/delete', countSchema('deleted'), { method: 'POST', json: { ids } }),
  importFile: (file: Blob, name?: string) =>
    apiRead('/contacts/import', importResultSchema, { method: 'POST', body: fileForm(file, name) }),
  restorePreview: (file: Blob, name?: string) =>
    apiRead('/contacts/import/preview', restorePreviewSchema, { method: 'POST', body: fileForm(file, name) }),
  restore: (file: Blob, options: RestoreOptions, name?: string) => {
    const form = new FormData();
    form.append('mapping', JSON.stringify(options.mapping));
    const t = options.target;
    if ('audienceId' in t) form.append('audienceId', t.audienceId);
    else if ('newAudience' in t) form.append('newAudience', t.newAudience);
    else form.append('createAudiences', t.createAudiences ? 'true' : 'false');
    form.append('onDuplicate', options.onDuplicate);
    form.append('file', file, name);
    return apiRead('/contacts/import', restoreResultSchema, { method: 'POST', body: form });
  },
  /** The export's bytes and file name, read whole. */
  async exportFile(format: 'csv' | 'vcf', audience?: string | null, o: Signal = {}): Promise<{ blob: Blob; name: string | null }> {
    const response = await apiFetch(`/contacts/export${queryText([['format', format], ['audience', audience || undefined]])}`, o);
    if (!response.ok) {
      let body: unknown;
      try {
        body = await response.json();
      } catch {
        body = undefined;
      }
      throw new ApiError(response.status, errorMessage(response.status, body), body);
    }
    return { blob: await response.blob(), name: dispositionName(response.headers.get('Content-Disposition')) };
  },
};
