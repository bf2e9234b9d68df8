// Company AI: the assistant of a company page, writing to a company, and the enrichment agent's settings.
// This file is the folder's one door for the rest of the Contacts tab; `./slots` registers the
// company page's AI parts and is imported once, for that, by the tab's pane.
export { EnrichmentAgentPage } from './EnrichmentAgentPage';
