// The enrichment agent's settings: what it fills for a company and how, its prompt templates and
// research keys. This file is the folder's one door for the rest of the Contacts tab.
export { EnrichmentAgentPage } from './EnrichmentAgentPage';
