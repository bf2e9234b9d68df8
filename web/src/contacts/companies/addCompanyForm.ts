// The Add company drawer's state: the fields, and the one error each of Website and More sources may
// show (the add itself is a write of its own; its failure is filed here where it belongs). A
// submit clears every earlier error, so a failure is only ever shown under the field it is about.
import { addFailureField } from './companies';

export const sampleDomain = 'northwind.example';

export interface AddCompanyState {
  website: string;
  name: string;
  sources: string[];
  country: string;
  websiteError: string | null;
  sourcesError: string | null;
}

export type AddCompanyEvent =
  | { type: 'website'; value: string }
  | { type: 'name'; value: string }
  | { type: 'country'; value: string }
  | { type: 'addSource' }
  | { type: 'editSource'; index: number; value: string }
  | { type: 'removeSource'; index: number }
  | { type: 'submit' }
  | { type: 'failed'; message: string };

export const addCompanyStart: AddCompanyState = {
  website: '', name: '', sources: [], country: '', websiteError: null, sourcesError: null,
};

export function addCompanyReducer(s: AddCompanyState, e: AddCompanyEvent): AddCompanyState {
  switch (e.type) {
    case 'website':
      return { ...s, website: e.value, websiteError: null };
    case 'name':
      return { ...s, name: e.value };
    case 'country':
      return { ...s, country: e.value };
    case 'addSource':
      return { ...s, sources: [...s.sources, ''] };
    case 'editSource':
      return { ...s, sources: s.sources.map((x, k) => (k === e.index ? e.value : x)), sourcesError: null };
    case 'removeSource':
      return { ...s, sources: s.sources.filter((_, k) => k !== e.index) };
    case 'submit':
      if (!s.website.trim()) return { ...s, websiteError: `Enter a website like ${sampleDomain}`, sourcesError: null };
      return { ...s, websiteError: null, sourcesError: null };
    case 'failed': {
      const message = e.message || 'Could not add the company';
      const base = { ...s, websiteError: null, sourcesError: null };
      return addFailureField(message) === 'sources' ? { ...base, sourcesError: message } : { ...base, websiteError: message };
    }
  }
}
