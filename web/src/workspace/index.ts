// The workspace API as the Contacts and sandbox pages call it: the client, its
// error type, the records and one module per family of calls.
export { ApiError, MalformedAnswerError, acceptedWrite, apiRead, apiRequest, apiSend, apiFetch, getAuthToken, clearAuthToken, handleSessionRevoked, apiOrigin } from './client';
export { installWorkspaceFetch, workspaceChangedEvent } from './fetchBridge';
export * from './records';
export { sandboxesApi, type SandboxFields } from './api/sandboxes';
export { audiencesApi, type AudienceFields } from './api/audiences';
export { contactsApi, contactsQueryText, dispositionName, type ContactsQuery, type NewContact, type RestoreOptions, type RestoreTarget } from './api/contacts';
export { companiesApi, agentSettingsApi, type CompaniesQuery, type NewCompany, type EnrichApply } from './api/companies';
export { offersApi } from './api/offers';
export { researchApi } from './api/research';
export { personalisedApi, sendBody, type Selection, type PersonalisedSend, type SendContent } from './api/personalised';
export {
  workspaceTemplatesApi,
  listWorkspaceTemplates,
  getWorkspaceTemplate,
  createWorkspaceTemplate,
  publishWorkspaceTemplate,
  exportTemplateHtml,
  listAiProviders,
} from './api/templates';
export { accountApi } from './api/account';
export { useWrite, reportedElsewhere, writeErrorText, type LeftBehind, type Write, type WriteOutcome, type WriteOptions } from './useWrite';
export { useRead } from './useRead';
export { dismissLeftWrite, resumeLeftWrite, takeLeftDraft, useLeftWrites, type LeftWrite, type LeftWriteNotice } from './leftWrites';
export { companiesKey, workspaceQueries } from './queries';
export { saveAsPublishedTemplate, useTemplateSave, type SavedTemplate, type TemplateText } from './templateSave';
