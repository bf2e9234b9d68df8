// The research providers' keys the enrichment agent uses.
import { apiRequest, seg } from '../client';

type Signal = { signal?: AbortSignal };

export const researchApi = {
  keys: (o: Signal = {}) => apiRequest<unknown>('/company-research/keys', o),
  setKey: (provider: string, key: string) =>
    apiRequest<unknown>(`/company-research/keys/${seg(provider)}`, { method: 'PUT', json: { key } }),
  removeKey: (provider: string) => apiRequest<void>(`/company-research/keys/${seg(provider)}`, { method: 'DELETE' }),
};
