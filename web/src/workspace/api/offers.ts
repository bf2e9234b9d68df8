// The offers a company pitch is written from.
import { apiRead, apiSend, seg } from '../client';
import { offerListSchema, offerSchema, type Offer } from '../records';

export type { Offer };

type Signal = { signal?: AbortSignal };

export const offersApi = {
  list: (o: Signal = {}) => apiRead('/company-offers', offerListSchema, o),
  create: (offer: unknown) => apiRead('/company-offers', offerSchema, { method: 'POST', json: offer }),
  update: (offerId: string, changes: unknown) => apiRead(`/company-offers/${seg(offerId)}`, offerSchema, { method: 'PATCH', json: changes }),
  remove: (offerId: string) => apiSend(`/company-offers/${seg(offerId)}`, { method: 'DELETE' }),
};
