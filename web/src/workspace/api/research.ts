// The research providers' keys the enrichment agent uses.
import { apiRead, apiSend, seg } from '../client';
import { researchKeyAnswerSchema, researchKeysSchema } from '../records';

type Signal = { signal?: AbortSignal };

export const researchApi = {
  keys: (o: Signal = {}) => apiRead('/company-research/keys', researchKeysSchema, o),
  setKey: (provider: string, key: string) =>
    apiRead(`/company-research/keys/${seg(provider)}`, researchKeyAnswerSchema, { method: 'PUT', json: { key } }),
  removeKey: (provider: string) => apiSend(`/company-research/keys/${seg(provider)}`, { method: 'DELETE' }),
};
