// The workspace records the Contacts and sandbox pages read. The service may
// send more members; these are the ones the pages rely on.

export type WorkspaceRole = 'Owner' | 'Admin' | 'Developer' | 'Viewer';

export interface WorkspaceUser { role: WorkspaceRole; email: string; name: string }
export interface Workspace { name: string; postalAddress?: string | null }
export interface WorkspaceMailbox { address: string; archived: boolean; canSend: boolean }

export interface Sandbox {
  id: string;
  name: string;
  projectLabel: string;
  color: string;
  slug: string;
  unread: number;
  total: number;
  messageCap?: number;
  inboxAddress: string;
  inboundLive: boolean;
  inboxAddressSuffixed: boolean;
  retentionDays: number;
}

export interface SandboxCredentials {
  host: string;
  port: number;
  username: string;
  password: string;
  tls: 'required' | 'optional' | 'none';
  maxRecipients: number;
  maxMessageBytes: number;
  retentionDays: number;
  apiEndpoint: string;
  inboxId: string;
  apiTokenHint: string;
  inboxAddress: string;
  inboundDomain: string;
  inboundLive: boolean;
}

export interface TrappedMessageRow { id: string; subject: string; read: boolean; trappedAt: string; toAddresses: string[] }

export interface TrappedMessage {
  subject: string;
  fromName: string;
  fromAddress: string;
  toAddresses: string[];
  ccAddresses: string[];
  trappedAt: string;
  bodyHtml: string | null;
  bodyText: string | null;
  envelopeFrom: string;
  envelopeTo: string[];
  transport: string;
  clientIp: string | null;
  sizeBytes: number;
  headers: { name: string; value: string }[];
}

export interface ContactCompany {
  id: string;
  name: string;
  domain: string;
  mono: string;
  color: string;
  category: string;
  city: string;
  logoUrl: string | null;
  status: string;
}

export interface AudienceRef { id: string; name: string; color: string }

export interface Contact {
  id: string;
  name: string;
  email: string;
  role: string | null;
  phone: string | null;
  status: 'subscribed' | 'unsubscribed' | 'bounced';
  audiences: AudienceRef[];
  company: ContactCompany | null;
  companyLink: 'domain' | 'manual' | 'removed' | 'personal' | 'nomatch';
  heldOutOfMarketing: boolean;
  createdAt: string;
}

export interface ContactPageAnswer {
  items: Contact[];
  total: number;
  page: number;
  totalPages: number;
  totalAll: number;
  linkedAll: number;
  linkCounts: { all: number; linked: number; unlinked: number };
}

export interface Audience extends AudienceRef { count: number }
export interface AudienceList { audiences: Audience[]; totalContacts: number }

export interface ReasonCount { reason: string; count: number }
export interface SkippedRow { line: number; email: string; reason: string }

export interface ImportResult {
  imported: number;
  skipped: number;
  total: number;
  hasHeader: boolean;
  reasons: ReasonCount[];
  skippedRows: SkippedRow[];
}

export interface RestorePreview {
  source: string;
  sourceLabel: string;
  format: 'csv' | 'vcf';
  hasHeader: boolean;
  totalRows: number;
  columns: { index: number; header: string | null; samples: string[]; target: string }[];
  fileAudiences: string[];
}

export interface RestoreResult {
  created: number;
  updated: number;
  duplicates: number;
  invalid: number;
  total: number;
  sourceLabel: string;
  audiencesCreated: string[];
  reasons: ReasonCount[];
  skippedRows: SkippedRow[];
}

export interface Recipient {
  contactId: string;
  name: string | null;
  email: string;
  sendable: boolean;
  reason: string | null;
  company: { id: string; name: string; color: string; mono: string; logoUrl: string | null } | null;
  values: Record<string, string | null>;
  openingLines: string[];
}

export interface RecipientsAnswer { recipients: Recipient[]; sendable: number }
export interface PersonalisedSendResult { queued: unknown[]; skipped: { contactId: string; email: string; message: string }[] }

/** A company as the lists and pages read it; the company pages name further members. */
export interface Company {
  id: string;
  name: string;
  domain?: string | null;
  status?: string;
  [member: string]: unknown;
}

export interface CompanyList { items: Company[]; total: number }

export interface CompanyImportPreview {
  columns: { index: number; header: string | null; samples: string[]; target: string }[];
  totalRows: number;
  hasHeader: boolean;
  sampleRows: string[][];
  counts: { new: number; existing: number; refused: number };
}

export interface CompanyImportResult {
  imported: number;
  updated: number;
  skipped: number;
  refused: number;
  refusedRows: { line: number; website: string | null; reason: string }[];
  enrich: { queued: number; notQueued: number; max: number } | null;
}

export interface AiProvider {
  id: string;
  label: string;
  installed: boolean;
  defaultModel: string;
  models: { id: string; label: string; note: string }[];
}

export interface TemplateRow { id: string; name: string; status: string }
