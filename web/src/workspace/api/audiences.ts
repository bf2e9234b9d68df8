// The audiences: lists of contacts.
import { apiRequest, seg } from '../client';
import type { Audience, AudienceList } from '../records';

type Signal = { signal?: AbortSignal };
export interface AudienceFields { name: string; color: string }

export const audiencesApi = {
  list: (o: Signal = {}) => apiRequest<AudienceList>('/audiences', o),
  create: (fields: AudienceFields) => apiRequest<Audience>('/audiences', { method: 'POST', json: fields }),
  update: (audienceId: string, fields: AudienceFields) =>
    apiRequest<Audience>(`/audiences/${seg(audienceId)}`, { method: 'PATCH', json: fields }),
  remove: (audienceId: string) => apiRequest<void>(`/audiences/${seg(audienceId)}`, { method: 'DELETE' }),
  addMembers: (audienceId: string, contactIds: string[]) =>
    apiRequest<{ added: number }>(`/audiences/${seg(audienceId)}/members`, { method: 'POST', json: { contactIds } }),
  removeMembers: (audienceId: string, contactIds: string[]) =>
    apiRequest<{ removed: number }>(`/audiences/${seg(audienceId)}/members/remove`, { method: 'POST', json: { contactIds } }),
};
