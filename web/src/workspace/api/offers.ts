// The offers a company pitch is written from.
import { apiRequest, seg } from '../client';

type Signal = { signal?: AbortSignal };
export interface Offer { id: string; [member: string]: unknown }

export const offersApi = {
  list: (o: Signal = {}) => apiRequest<{ items: Offer[] }>('/company-offers', o),
  create: (offer: unknown) => apiRequest<Offer>('/company-offers', { method: 'POST', json: offer }),
  update: (offerId: string, changes: unknown) => apiRequest<Offer>(`/company-offers/${seg(offerId)}`, { method: 'PATCH', json: changes }),
  remove: (offerId: string) => apiRequest<void>(`/company-offers/${seg(offerId)}`, { method: 'DELETE' }),
};
