// The workspace records the Contacts and sandbox pages read, each as the schema
// its answers are checked against when they arrive (the client's `apiRead`);
// the types are inferred from the schemas. The service may send more members:
// every object keeps them (loose objects), and these are the ones the pages rely on.
import * as v from 'valibot';

const str = v.string();
const num = v.number();
const bool = v.boolean();
const nullableStr = v.nullable(str);
const strings = v.array(str);
const obj = v.looseObject;

export const workspaceRoleSchema = v.picklist(['Owner', 'Admin', 'Developer', 'Viewer']);
export type WorkspaceRole = v.InferOutput<typeof workspaceRoleSchema>;

export const workspaceUserSchema = obj({ role: workspaceRoleSchema, email: str, name: str });
export type WorkspaceUser = v.InferOutput<typeof workspaceUserSchema>;
export const meSchema = obj({ user: workspaceUserSchema });
export const workspaceSchema = obj({ name: str, postalAddress: v.nullish(str) });
export type Workspace = v.InferOutput<typeof workspaceSchema>;
export const workspaceMailboxSchema = obj({ address: str, archived: bool, canSend: bool });
export type WorkspaceMailbox = v.InferOutput<typeof workspaceMailboxSchema>;

export const sandboxSchema = obj({
  id: str,
  name: str,
  projectLabel: str,
  color: str,
  slug: str,
  unread: num,
  total: num,
  messageCap: v.optional(num),
  inboxAddress: str,
  inboundLive: bool,
  inboxAddressSuffixed: bool,
  retentionDays: num,
});
export type Sandbox = v.InferOutput<typeof sandboxSchema>;

export const sandboxCredentialsSchema = obj({
  host: str,
  port: num,
  username: str,
  password: str,
  tls: v.picklist(['required', 'optional', 'none']),
  maxRecipients: num,
  maxMessageBytes: num,
  retentionDays: num,
  apiEndpoint: str,
  inboxId: str,
  apiTokenHint: str,
  inboxAddress: str,
  inboundDomain: str,
  inboundLive: bool,
});
export type SandboxCredentials = v.InferOutput<typeof sandboxCredentialsSchema>;

export const trappedMessageRowSchema = obj({ id: str, subject: str, read: bool, trappedAt: str, toAddresses: strings });
export type TrappedMessageRow = v.InferOutput<typeof trappedMessageRowSchema>;

export const trappedMessageSchema = obj({
  subject: str,
  fromName: str,
  fromAddress: str,
  toAddresses: strings,
  ccAddresses: strings,
  trappedAt: str,
  bodyHtml: nullableStr,
  bodyText: nullableStr,
  envelopeFrom: str,
  envelopeTo: strings,
  transport: str,
  clientIp: nullableStr,
  sizeBytes: num,
  headers: v.array(obj({ name: str, value: str })),
});
export type TrappedMessage = v.InferOutput<typeof trappedMessageSchema>;

export const contactCompanySchema = obj({
  id: str,
  name: str,
  domain: str,
  mono: str,
  color: str,
  category: str,
  city: str,
  logoUrl: nullableStr,
  status: str,
});
export type ContactCompany = v.InferOutput<typeof contactCompanySchema>;

export const audienceRefSchema = obj({ id: str, name: str, color: str });
export type AudienceRef = v.InferOutput<typeof audienceRefSchema>;

export const contactSchema = obj({
  id: str,
  name: str,
  email: str,
  role: nullableStr,
  phone: nullableStr,
  status: v.picklist(['subscribed', 'unsubscribed', 'bounced']),
  audiences: v.array(audienceRefSchema),
  company: v.nullable(contactCompanySchema),
  companyLink: v.picklist(['domain', 'manual', 'removed', 'personal', 'nomatch']),
  heldOutOfMarketing: bool,
  createdAt: str,
});
export type Contact = v.InferOutput<typeof contactSchema>;

export const contactPageAnswerSchema = obj({
  items: v.array(contactSchema),
  total: num,
  page: num,
  totalPages: num,
  totalAll: num,
  linkedAll: num,
  linkCounts: obj({ all: num, linked: num, unlinked: num }),
});
export type ContactPageAnswer = v.InferOutput<typeof contactPageAnswerSchema>;

export const audienceSchema = obj({ ...audienceRefSchema.entries, count: num });
export type Audience = v.InferOutput<typeof audienceSchema>;
export const audienceListSchema = obj({ audiences: v.array(audienceSchema), totalContacts: num });
export type AudienceList = v.InferOutput<typeof audienceListSchema>;

const reasonCountSchema = obj({ reason: str, count: num });
export type ReasonCount = v.InferOutput<typeof reasonCountSchema>;
const skippedRowSchema = obj({ line: num, email: str, reason: str });
export type SkippedRow = v.InferOutput<typeof skippedRowSchema>;

export const importResultSchema = obj({
  imported: num,
  skipped: num,
  total: num,
  hasHeader: bool,
  reasons: v.array(reasonCountSchema),
  skippedRows: v.array(skippedRowSchema),
});
export type ImportResult = v.InferOutput<typeof importResultSchema>;

const importColumnSchema = obj({ index: num, header: nullableStr, samples: strings, target: str });

export const restorePreviewSchema = obj({
  source: str,
  sourceLabel: str,
  format: v.picklist(['csv', 'vcf']),
  hasHeader: bool,
  totalRows: num,
  columns: v.array(importColumnSchema),
  fileAudiences: strings,
});
export type RestorePreview = v.InferOutput<typeof restorePreviewSchema>;

export const restoreResultSchema = obj({
  created: num,
  updated: num,
  duplicates: num,
  invalid: num,
  total: num,
  sourceLabel: str,
  audiencesCreated: strings,
  reasons: v.array(reasonCountSchema),
  skippedRows: v.array(skippedRowSchema),
});
export type RestoreResult = v.InferOutput<typeof restoreResultSchema>;

export const recipientSchema = obj({
  contactId: str,
  name: nullableStr,
  email: str,
  sendable: bool,
  reason: nullableStr,
  company: v.nullable(obj({ id: str, name: str, color: str, mono: str, logoUrl: nullableStr })),
  values: v.record(str, nullableStr),
  openingLines: strings,
});
export type Recipient = v.InferOutput<typeof recipientSchema>;

export const recipientsAnswerSchema = obj({ recipients: v.array(recipientSchema), sendable: num });
export type RecipientsAnswer = v.InferOutput<typeof recipientsAnswerSchema>;
export const personalisedSendResultSchema = obj({
  queued: v.array(v.unknown()),
  skipped: v.array(obj({ contactId: str, email: str, message: str })),
});
export type PersonalisedSendResult = v.InferOutput<typeof personalisedSendResultSchema>;

/** A company as the lists and pages read it; the company pages read further members themselves. */
export const companySchema = obj({ id: str, name: str, domain: v.nullish(str), status: v.optional(str) });
export type Company = v.InferOutput<typeof companySchema>;

export const companyListSchema = obj({ items: v.array(companySchema), total: num });
export type CompanyList = v.InferOutput<typeof companyListSchema>;
export const companyCreatedSchema = obj({ company: companySchema, existing: bool });

export const companyImportPreviewSchema = obj({
  columns: v.array(importColumnSchema),
  totalRows: num,
  hasHeader: bool,
  sampleRows: v.array(strings),
  counts: obj({ new: num, existing: num, refused: num }),
});
export type CompanyImportPreview = v.InferOutput<typeof companyImportPreviewSchema>;

export const companyImportResultSchema = obj({
  imported: num,
  updated: num,
  skipped: num,
  refused: num,
  refusedRows: v.array(obj({ line: num, website: nullableStr, reason: str })),
  enrich: v.nullable(obj({ queued: num, notQueued: num, max: num })),
});
export type CompanyImportResult = v.InferOutput<typeof companyImportResultSchema>;

export const aiProviderSchema = obj({
  id: str,
  label: str,
  installed: bool,
  defaultModel: str,
  models: v.array(obj({ id: str, label: str, note: str })),
});
export type AiProvider = v.InferOutput<typeof aiProviderSchema>;

export const templateRowSchema = obj({ id: str, name: str, status: str });
export type TemplateRow = v.InferOutput<typeof templateRowSchema>;
export const templateDetailSchema = obj({ subject: str });
export const templateCreatedSchema = obj({ id: str, name: str });

/** The enrichment agent's settings and the document they come in. */
export const fieldModeSchema = v.picklist(['required', 'gather', 'skip']);
export type FieldMode = v.InferOutput<typeof fieldModeSchema>;

export const promptTemplateSchema = obj({ id: str, title: str, description: str, prompt: str, fields: strings, builtin: bool });
export type PromptTemplate = v.InferOutput<typeof promptTemplateSchema>;
/** A prompt template as the user writes it: everything but whether it is built in. */
export type PromptTemplateDraft = Pick<PromptTemplate, 'id' | 'title' | 'description' | 'prompt' | 'fields'>;

export const agentSettingsSchema = obj({
  instructions: str,
  language: str,
  fields: v.record(str, fieldModeSchema),
  pages: strings,
  maxPages: num,
  followLinksOnly: bool,
  guardrails: obj({ ownLanguage: bool, citePages: bool }),
  provider: nullableStr,
  model: nullableStr,
  useAi: bool,
  promptTemplates: obj({ custom: v.array(promptTemplateSchema), hidden: strings }),
});
export type AgentSettings = v.InferOutput<typeof agentSettingsSchema>;

export const agentSettingsDocumentSchema = obj({
  settings: agentSettingsSchema,
  defaults: agentSettingsSchema,
  customised: bool,
  updatedAt: v.nullish(str),
  updatedBy: v.nullish(obj({ name: v.nullish(str), email: v.nullish(str) })),
  limits: obj({
    instructions: num,
    paths: num,
    maxPages: num,
    templates: obj({ custom: num, title: num, description: num, prompt: num }),
  }),
  fixedGuardrails: strings,
  builtinTemplates: v.array(promptTemplateSchema),
  promptTemplates: v.array(promptTemplateSchema),
  guardrails: obj({ always: strings, settings: strings }),
});
export type AgentSettingsDocument = v.InferOutput<typeof agentSettingsDocumentSchema>;

export const offerSchema = obj({ id: str });
export type Offer = v.InferOutput<typeof offerSchema>;
export const offerListSchema = obj({ items: v.array(offerSchema) });

export const openingLineSchema = obj({ line: str });
export const enrichContextSchema = obj({ context: v.unknown(), message: str, token: str });
export const recipientsContextSchema = obj({ context: obj({ recipients: obj({ total: num, withCompany: num }) }) });
export const countSchema = <K extends string>(key: K) => obj({ [key]: num } as { [P in K]: typeof num });
export const anyAnswer = v.unknown();
export const freshTokenSchema = obj({ apiToken: str });
