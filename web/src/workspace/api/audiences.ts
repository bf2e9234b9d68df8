// The audiences: lists of contacts.
import { apiRead, apiSend, keyed, seg, type WriteKey } from '../client';
import { audienceListSchema, audienceSchema, countSchema } from '../records';

type Signal = { signal?: AbortSignal };
export interface AudienceFields { name: string; color: string }

export const audiencesApi = {
  list: (o: Signal = {}) => apiRead('/audiences', audienceListSchema, o),
  create: (fields: AudienceFields, o: WriteKey = {}) => apiRead('/audiences', audienceSchema, { ...keyed(o), method: 'POST', json: fields }),
  update: (audienceId: string, fields: AudienceFields) =>
    apiRead(`/audiences/${seg(audienceId)}`, audienceSchema, { method: 'PATCH', json: fields }),
  remove: (audienceId: string) => apiSend(`/audiences/${seg(audienceId)}`, { method: 'DELETE' }),
  addMembers: (audienceId: string, contactIds: string[]) =>
    apiRead(`/audiences/${seg(audienceId)}/members`, countSchema('added'), { method: 'POST', json: { contactIds } }),
  removeMembers: (audienceId: string, contactIds: string[]) =>
    apiRead(`/audiences/${seg(audienceId)}/members/remove`, countSchema('removed'), { method: 'POST', json: { contactIds } }),
};
