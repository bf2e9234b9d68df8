// The workspace records the Contacts and sandbox pages read, each as the schema
// its answers are checked against when they arrive (the client's `apiRead`);
// the types are inferred from the schemas.
//
// How a member is read:
// - a required member must be there, with its kind;
// - a member with a default (an empty text, an empty list, 0, false) takes it when the key is absent;
// - an optional member reads as null when the key is absent or null;
// - a word from a fixed set (a status, a link kind) is kept as the service sent it, so a word this
//   page does not know yet is shown as text instead of refusing the record;
// - members the pages do not read are ignored (the objects are loose, so they pass through).
// In the lists a person works through row by row (contacts, companies, audiences, recipients), a
// row that cannot be read becomes an `UnreadableRow` naming the member, and the other rows show.
import * as v from 'valibot';

const str = v.string();
/** How a value that did not read is named in an error: as the checks name it. */
const received = (x: unknown): string => (Array.isArray(x) ? 'Array' : typeof x === 'string' ? JSON.stringify(x) : x === null ? 'null' : typeof x === 'object' ? 'Object' : String(x));
/**
 * A number, or a text that is plainly one ("320", "-2.5"): some services write their counts and
 * ports as texts, and the meaning is certain. Any other text is refused.
 */
const numeric = /^\s*-?\d+(\.\d+)?\s*$/;
const num = v.pipe(
  v.custom<number | string>((x) => (typeof x === 'number' && Number.isFinite(x)) || (typeof x === 'string' && numeric.test(x)), (issue) => `expected number, got ${received(issue.input)}`),
  v.transform(Number),
);
const bool = v.boolean();
const strings = v.array(str);
/**
 * A record: an object with these members, never a list (a list is an object to JavaScript, and
 * read as one it would show as an empty record with no error).
 */
const obj = <E extends v.ObjectEntries>(entries: E) =>
  v.pipe(v.custom<Record<string, unknown>>((x) => !Array.isArray(x), (issue) => `expected Object, got ${received(issue.input)}`), v.looseObject(entries));

/** A text that may be absent or null: null then. */
const maybeText = v.nullish(str, null);
/** A member that may be absent or null: null then. */
const maybe = <S extends v.GenericSchema>(schema: S) => v.nullish(schema, null);
/** A text that is empty when absent or null. */
const text = v.nullish(str, '');
/** A count that is 0 when absent. */
const count = v.optional(num, 0);
/** A flag that is false when absent. */
const flag = v.optional(bool, false);
/** A member that may be absent or null, read as absent (for records whose type has it optional). */
const absentIfNull = <S extends v.GenericSchema>(schema: S) =>
  v.pipe(v.nullish(schema), v.transform((x): v.InferOutput<S> | undefined => x ?? undefined));
/** A list that is empty when absent. */
const listOf = <S extends v.GenericSchema>(schema: S) => v.optional(v.array(schema), []);

/**
 * A word of a known set, kept as sent: the known words type-check where the pages compare with
 * them, and any other word stays a text the page shows as it is.
 */
export type Word<T extends string> = T | (string & {});
const word = <T extends string>(_known: readonly T[]) => v.pipe(str, v.transform((s): Word<T> => s));

/** What was wrong with a member, as "member.path: what was expected". */
export function issueText(issue: v.BaseIssue<unknown>): string {
  const path = v.getDotPath(issue) || '(answer)';
  if (issue.received === 'undefined' || (issue.type === 'custom' && issue.input === undefined)) return `${path}: missing`;
  if (issue.type === 'custom') return `${path}: ${issue.message}`;
  return issue.expected ? `${path}: expected ${issue.expected}, got ${issue.received}` : `${path}: ${issue.message}`;
}

/** A row of a list that did not read: where it was, its id when it has one, and what was wrong. */
export interface UnreadableRow {
  unreadable: true;
  index: number;
  id: string | null;
  problem: string;
}

export const isUnreadable = (row: object): row is UnreadableRow => 'unreadable' in row && row.unreadable === true;

function unreadableRow(raw: unknown, index: number, issues: readonly v.BaseIssue<unknown>[]): UnreadableRow {
  // A recipient is named by its contact.
  const o = raw !== null && typeof raw === 'object' ? (raw as { id?: unknown; contactId?: unknown }) : {};
  const id = typeof o.id === 'string' ? o.id : typeof o.contactId === 'string' ? o.contactId : null;
  return { unreadable: true, index, id, problem: issueText(issues[0]) };
}

/** A list whose rows are read one by one: a row that does not read is kept as an `UnreadableRow`. */
const rowsOf = <S extends v.GenericSchema>(row: S) =>
  v.pipe(
    v.optional(v.array(v.unknown()), []),
    v.transform((raws) =>
      raws.map((raw, i): v.InferOutput<S> | UnreadableRow => {
        const read = v.safeParse(row, raw);
        return read.success ? read.output : unreadableRow(raw, i, read.issues);
      }),
    ),
  );

/** The rows of a list that did read (for pickers and counts, which have no row to show an error in). */
export const readableRows = <T extends object>(rows: readonly (T | UnreadableRow)[]): T[] =>
  rows.filter((r): r is T => !isUnreadable(r));

export const workspaceRoleSchema = v.picklist(['Owner', 'Admin', 'Developer', 'Viewer']);
export type WorkspaceRole = v.InferOutput<typeof workspaceRoleSchema>;

export const workspaceUserSchema = obj({ role: workspaceRoleSchema, email: str, name: text });
export type WorkspaceUser = v.InferOutput<typeof workspaceUserSchema>;
export const meSchema = obj({ user: workspaceUserSchema });
export const workspaceSchema = obj({ name: text, postalAddress: maybeText });
export type Workspace = v.InferOutput<typeof workspaceSchema>;
export const workspaceMailboxSchema = obj({ address: str, archived: flag, canSend: flag });
export type WorkspaceMailbox = v.InferOutput<typeof workspaceMailboxSchema>;

export const sandboxSchema = obj({
  id: str,
  name: text,
  projectLabel: text,
  color: text,
  slug: text,
  unread: count,
  total: count,
  messageCap: v.optional(num, 500),
  inboxAddress: text,
  inboundLive: flag,
  inboxAddressSuffixed: flag,
  retentionDays: count,
});
export type Sandbox = v.InferOutput<typeof sandboxSchema>;
/** The sandboxes, each read on its own: one that does not read is left out (and told to the diagnostics), never the whole list. */
export const sandboxListSchema = v.pipe(v.array(v.unknown()), v.transform((raws) => raws.map((raw, i) => {
  const read = v.safeParse(sandboxSchema, raw);
  return read.success ? read.output : unreadableRow(raw, i, read.issues);
})));

export const sandboxCredentialsSchema = obj({
  host: str,
  port: num,
  username: str,
  password: str,
  tls: word(['required', 'optional', 'none']),
  maxRecipients: count,
  maxMessageBytes: count,
  retentionDays: count,
  apiEndpoint: text,
  inboxId: text,
  apiTokenHint: text,
  inboxAddress: text,
  inboundDomain: text,
  inboundLive: flag,
});
export type SandboxCredentials = v.InferOutput<typeof sandboxCredentialsSchema>;

export const trappedMessageRowSchema = obj({ id: str, subject: text, read: flag, trappedAt: str, toAddresses: listOf(str) });
export type TrappedMessageRow = v.InferOutput<typeof trappedMessageRowSchema>;

export const trappedMessageSchema = obj({
  subject: text,
  fromName: text,
  fromAddress: text,
  toAddresses: listOf(str),
  ccAddresses: listOf(str),
  trappedAt: str,
  bodyHtml: maybeText,
  bodyText: maybeText,
  envelopeFrom: text,
  envelopeTo: listOf(str),
  transport: text,
  clientIp: maybeText,
  sizeBytes: count,
  headers: listOf(obj({ name: str, value: str })),
});
export type TrappedMessage = v.InferOutput<typeof trappedMessageSchema>;

export const contactStatuses = ['subscribed', 'unsubscribed', 'bounced'] as const;
export const companyLinks = ['domain', 'manual', 'removed', 'personal', 'nomatch'] as const;

/** A company as a contact names it: until the company is enriched it may have no category or city. */
export const contactCompanySchema = obj({
  id: str,
  name: str,
  domain: text,
  mono: text,
  color: text,
  category: maybeText,
  city: maybeText,
  logoUrl: maybeText,
  status: text,
});
export type ContactCompany = v.InferOutput<typeof contactCompanySchema>;

const audienceRefEntries = { id: str, name: str, color: text };
export const audienceRefSchema = obj(audienceRefEntries);
export type AudienceRef = v.InferOutput<typeof audienceRefSchema>;

export const contactSchema = obj({
  id: str,
  name: text,
  email: str,
  role: maybeText,
  phone: maybeText,
  status: v.optional(word(contactStatuses), ''),
  audiences: listOf(audienceRefSchema),
  company: maybe(contactCompanySchema),
  companyLink: v.optional(word(companyLinks), 'domain'),
  heldOutOfMarketing: flag,
  createdAt: maybeText,
});
export type Contact = v.InferOutput<typeof contactSchema>;

const linkCountsSchema = obj({ all: count, linked: count, unlinked: count });
export type LinkCounts = v.InferOutput<typeof linkCountsSchema>;

export const contactPageAnswerSchema = obj({
  items: rowsOf(contactSchema),
  total: count,
  page: count,
  totalPages: count,
  totalAll: count,
  linkedAll: count,
  linkCounts: maybe(linkCountsSchema),
});
export type ContactPageAnswer = v.InferOutput<typeof contactPageAnswerSchema>;

export const audienceSchema = obj({ ...audienceRefEntries, count });
export type Audience = v.InferOutput<typeof audienceSchema>;
/**
 * `totalContacts` is null when the service leaves it out: the rail then keeps the count it knows.
 * The audiences are offered in pickers, which have no row for an error: one that does not read is
 * left out of `audiences` and named in `unreadable`.
 */
export const audienceListSchema = v.pipe(
  obj({ audiences: rowsOf(audienceSchema), totalContacts: v.nullish(num, null) }),
  v.transform(({ audiences, ...rest }) => ({ ...rest, audiences: readableRows(audiences), unreadable: audiences.filter(isUnreadable) })),
);
export type AudienceList = v.InferOutput<typeof audienceListSchema>;

const reasonCountSchema = obj({ reason: str, count: num });
export type ReasonCount = v.InferOutput<typeof reasonCountSchema>;
const skippedRowSchema = obj({ line: num, email: text, reason: str });
export type SkippedRow = v.InferOutput<typeof skippedRowSchema>;

export const importResultSchema = obj({
  imported: count,
  skipped: count,
  total: count,
  hasHeader: flag,
  reasons: listOf(reasonCountSchema),
  skippedRows: listOf(skippedRowSchema),
});
export type ImportResult = v.InferOutput<typeof importResultSchema>;

const importColumnSchema = obj({ index: num, header: maybeText, samples: listOf(str), target: text });

export const restorePreviewSchema = obj({
  source: text,
  sourceLabel: text,
  format: word(['csv', 'vcf']),
  hasHeader: flag,
  totalRows: count,
  columns: listOf(importColumnSchema),
  fileAudiences: listOf(str),
});
export type RestorePreview = v.InferOutput<typeof restorePreviewSchema>;

export const restoreResultSchema = obj({
  created: count,
  updated: count,
  duplicates: count,
  invalid: count,
  total: count,
  sourceLabel: text,
  audiencesCreated: listOf(str),
  reasons: listOf(reasonCountSchema),
  skippedRows: listOf(skippedRowSchema),
});
export type RestoreResult = v.InferOutput<typeof restoreResultSchema>;

export const recipientSchema = obj({
  contactId: str,
  name: maybeText,
  email: str,
  sendable: bool,
  reason: maybeText,
  company: maybe(obj({ id: str, name: str, color: text, mono: text, logoUrl: maybeText })),
  values: v.optional(v.record(str, maybeText), {}),
  openingLines: listOf(str),
});
export type Recipient = v.InferOutput<typeof recipientSchema>;

/** A recipient that does not read is named in `unreadable` and is not sent to. */
export const recipientsAnswerSchema = v.pipe(
  obj({ recipients: rowsOf(recipientSchema), sendable: count }),
  v.transform(({ recipients, ...rest }) => ({ ...rest, recipients: readableRows(recipients), unreadable: recipients.filter(isUnreadable) })),
);
export type RecipientsAnswer = v.InferOutput<typeof recipientsAnswerSchema>;
export const personalisedSendResultSchema = obj({
  queued: listOf(obj({})),
  skipped: listOf(obj({ contactId: str, email: text, message: text })),
});
export type PersonalisedSendResult = v.InferOutput<typeof personalisedSendResultSchema>;

// The company record: the members of the company table and what the company pages read of it
// (the profile texts, the enrichment run, tech, social links, categories, people, offers).

export const companyLogoSchema = obj({ url: str, source: maybeText, sourceUrl: maybeText, updatedAt: maybeText });
export type CompanyLogo = v.InferOutput<typeof companyLogoSchema>;

export const socialLinkSchema = obj({
  url: str,
  network: maybeText,
  handle: maybeText,
  primary: flag,
  foundOn: maybeText,
  source: maybeText,
  setBy: maybeText,
  id: maybeText,
});
export type SocialLink = v.InferOutput<typeof socialLinkSchema>;

export const companyPersonSchema = obj({
  id: str,
  name: text,
  email: str,
  role: maybeText,
  phone: maybeText,
  status: text,
  heldOutOfMarketing: flag,
});
export type CompanyPerson = v.InferOutput<typeof companyPersonSchema>;

export const foundPersonSchema = obj({
  id: str,
  name: maybeText,
  email: maybeText,
  phone: maybeText,
  role: maybeText,
  status: v.optional(word(['new', 'added', 'dismissed']), 'new'),
  source: maybeText,
  sourceUrl: maybeText,
  contact: maybe(obj({ companyLink: maybeText, companyId: maybeText, companyName: maybeText })),
});
export type FoundPerson = v.InferOutput<typeof foundPersonSchema>;

export const rankedOfferSchema = obj({ id: str, name: text, pitch: maybeText, triggers: listOf(str), hits: listOf(str) });
export type RankedOffer = v.InferOutput<typeof rankedOfferSchema>;

const stepKinds = ['status', 'thinking', 'tool', 'log'] as const;
type EnrichStepKind = (typeof stepKinds)[number];
const isStepKind = (k: string): k is EnrichStepKind => (stepKinds as readonly string[]).includes(k);
export const enrichStepSchema = obj({
  id: str,
  // The kind only picks the step's mark: one this page does not know is drawn as a log line.
  kind: v.pipe(text, v.transform((k): EnrichStepKind => (isStepKind(k) ? k : 'log'))),
  text: text,
  detail: absentIfNull(str),
  ok: absentIfNull(bool),
});
export type EnrichStep = v.InferOutput<typeof enrichStepSchema>;

export const enrichResultSchema = obj({
  mode: maybeText,
  filled: listOf(str),
  kept: listOf(str),
  missing: listOf(str),
  pages: listOf(str),
  note: maybeText,
  people: maybe(obj({ found: v.optional(num) })),
  social: maybe(obj({ found: v.optional(num), added: v.optional(num), moved: v.optional(num) })),
  logo: maybe(obj({ outcome: maybeText })),
  durationMs: v.nullish(num),
});
export type EnrichResult = v.InferOutput<typeof enrichResultSchema>;

export const companyCategoriesSchema = obj({ top: maybeText, scores: v.optional(v.record(str, num), {}), source: maybeText });


const companyEntries = {
  id: str,
  name: str,
  domain: v.nullish(str, ''),
  mono: text,
  color: text,
  logo: maybe(companyLogoSchema),
  status: text,
  category: maybeText,
  city: maybeText,
  country: maybeText,
  what: maybeText,
  operate: maybeText,
  businessModel: maybeText,
  founded: maybeText,
  teamSize: maybeText,
  markets: maybeText,
  languages: maybeText,
  contactEmail: maybeText,
  contactPhone: maybeText,
  peopleCount: count,
  enrichState: text,
  enrichStep: count,
  enrichLog: listOf(enrichStepSchema),
  enrichResult: maybe(enrichResultSchema),
  enrichError: maybeText,
  enrichProvider: maybeText,
  enrichedAt: maybeText,
  reviewedAt: maybeText,
  tech: listOf(obj({ group: text, items: listOf(str) })),
  techSource: maybeText,
  projects: listOf(obj({ name: text, desc: text, year: maybeText })),
  talkingPoints: listOf(str),
  signals: listOf(str),
  customFields: listOf(obj({ key: text, value: text })),
  socialLinks: listOf(socialLinkSchema),
  categories: maybe(companyCategoriesSchema),
  people: listOf(companyPersonSchema),
  peopleFound: listOf(foundPersonSchema),
  autoLinkDomains: listOf(str),
  researchSources: listOf(str),
  researchCountry: maybeText,
  offers: listOf(rankedOfferSchema),
  /** The research cards read their own members, each checked where it is shown. */
  research: maybe(obj({})),
};
export const companySchema = obj(companyEntries);
export type Company = v.InferOutput<typeof companySchema>;

export const companyListSchema = obj({ items: rowsOf(companySchema), total: count });
export type CompanyList = v.InferOutput<typeof companyListSchema>;
export const companyCreatedSchema = obj({ company: companySchema, existing: flag });

/** The company after people found were added: the outcome of each, and how many had no address. */
export const foundAddedSchema = obj({
  ...companyEntries,
  added: listOf(obj({ personId: str, outcome: word(['created', 'completed']), filled: listOf(str) })),
  skippedNoEmail: count,
});
export type FoundAdded = v.InferOutput<typeof foundAddedSchema>;

export const companyImportPreviewSchema = obj({
  columns: listOf(importColumnSchema),
  totalRows: count,
  hasHeader: flag,
  sampleRows: listOf(strings),
  counts: obj({ new: count, existing: count, refused: count }),
});
export type CompanyImportPreview = v.InferOutput<typeof companyImportPreviewSchema>;

export const companyImportResultSchema = obj({
  imported: count,
  updated: count,
  skipped: count,
  refused: count,
  refusedRows: listOf(obj({ line: num, website: maybeText, reason: str })),
  enrich: maybe(obj({ queued: count, notQueued: count, max: count })),
});
export type CompanyImportResult = v.InferOutput<typeof companyImportResultSchema>;

export const aiProviderSchema = obj({
  id: str,
  label: text,
  installed: flag,
  defaultModel: text,
  models: listOf(obj({ id: str, label: text, note: text })),
});
export type AiProvider = v.InferOutput<typeof aiProviderSchema>;

export const templateRowSchema = obj({ id: str, name: str, status: text });
export type TemplateRow = v.InferOutput<typeof templateRowSchema>;
export const templateDetailSchema = obj({ subject: text });
export const templateCreatedSchema = obj({ id: str, name: text });
export const templatePublishedSchema = v.nullish(obj({}), null);

/** The enrichment agent's settings and the document they come in. */
export const fieldModeSchema = v.picklist(['required', 'gather', 'skip']);
export type FieldMode = v.InferOutput<typeof fieldModeSchema>;

export const promptTemplateSchema = obj({ id: str, title: str, description: text, prompt: str, fields: listOf(str), builtin: flag });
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
  provider: maybeText,
  model: maybeText,
  useAi: bool,
  promptTemplates: obj({ custom: v.array(promptTemplateSchema), hidden: strings }),
});
export type AgentSettings = v.InferOutput<typeof agentSettingsSchema>;

export const agentSettingsDocumentSchema = obj({
  settings: agentSettingsSchema,
  defaults: agentSettingsSchema,
  customised: flag,
  updatedAt: v.nullish(str),
  updatedBy: v.nullish(obj({ name: v.nullish(str), email: v.nullish(str) })),
  limits: obj({
    instructions: num,
    paths: num,
    maxPages: num,
    templates: obj({ custom: num, title: num, description: num, prompt: num }),
  }),
  fixedGuardrails: listOf(str),
  builtinTemplates: listOf(promptTemplateSchema),
  promptTemplates: listOf(promptTemplateSchema),
  guardrails: obj({ always: listOf(str), settings: listOf(str) }),
});
export type AgentSettingsDocument = v.InferOutput<typeof agentSettingsDocumentSchema>;

export const promptPreviewSchema = obj({ system: text, enrichMessage: text });
export type PromptPreview = v.InferOutput<typeof promptPreviewSchema>;

export const researchKeySchema = obj({
  provider: str,
  label: text,
  connected: flag,
  hint: maybeText,
  serverFallback: flag,
  updatedAt: maybeText,
});
export type ResearchKey = v.InferOutput<typeof researchKeySchema>;
export const researchKeysSchema = v.array(researchKeySchema);
/** A key saved: the service answers the whole list again, or the one entry, or nothing. */
export const researchKeyAnswerSchema = v.nullish(v.union([researchKeysSchema, researchKeySchema]), null);

export const offerSchema = obj({ id: str, name: text, pitch: maybeText, triggers: listOf(str) });
export type Offer = v.InferOutput<typeof offerSchema>;
export const offerListSchema = obj({ items: listOf(offerSchema) });

/** An e-mail to a company person the service took: the page reads no member of it. */
export const companyEmailSentSchema = v.nullish(obj({}), null);
export const openingLineSchema = obj({ line: str });
/** The context the assistant is given is handed on as it came; the page reads only its token. */
export const enrichContextSchema = obj({ context: v.unknown(), message: text, token: str });
export const recipientsContextSchema = obj({ context: obj({ recipients: obj({ total: count, withCompany: count }) }) });
export const countSchema = <K extends string>(key: K) => obj({ [key]: count } as { [P in K]: typeof count });
export const freshTokenSchema = obj({ apiToken: str });
