// The engine's records as the interface reads them (only the members screens use).
import type { EngineText } from '../catalog/catalog';
import type { CoreError } from './errors';
export interface AccountView {
  id: string;
  address: string;
  displayName: string;
  color: string;
  state: 'active' | 'locked' | 'session_expired' | string;
  lockedSince?: number | null;
  askPassword: boolean;
  notify: boolean;
  unread: number;
  lastSyncAt?: number | null;
  aliases: string[];
  lockMessage?: string | null;
  viaAccount?: string | null;
  viaGoogle?: boolean;
  viaApple?: boolean;
}

export interface MessageRowView {
  id: string;
  accountId: string;
  accountAddress: string;
  folder: string;
  threadId: string;
  threadCount: number;
  threadHasMe: boolean;
  from: string;
  fromName: string;
  to: string;
  toName: string | null;
  subject: string;
  snippet: string;
  label?: string | null;
  labelColor?: string | null;
  avatarColor?: string | null;
  unread: boolean;
  starred: boolean;
  hasAttachments: boolean;
  receivedAt: number;
  status?: string | null;
  outgoing: boolean;
  authFailChip?: string | null;
  authSummary?: string | null;
  pending?: boolean;
  source: 'server' | 'local' | 'outbox' | string;
  scheduledAt?: number | null;
  scheduleError?: string | null;
  snoozedUntil?: number | null;
  resurfacedAt?: number | null;
}

export interface MessagePage {
  rows: MessageRowView[];
  total: number;
  unread: number;
  hasMore: boolean;
  counts: { folder: string; count: number }[];
  labels: { name: string; color: string }[];
}

export interface ListQuery {
  accountId: string | null;
  folder: string;
  filter: 'all' | 'unread' | 'starred' | 'attachments';
  label: string | null;
  limit?: number;
  /** Stored rows of the same query to skip (paging through the local copy). */
  offset?: number;
}

export interface OutboxItem {
  id: string;
  accountId: string;
  draftId: string;
  to: string;
  subject: string;
  state: 'queued' | 'sending' | 'sent' | 'refused' | string;
  attempts: number;
  sendAfter: number;
  sendAt: number | null;
  errorCode: string | null;
  errorMessage: string | null;
  errorFields: string[];
}

export type Settings = Record<string, string>;

export interface CoreEventPayload {
  type: string;
  [member: string]: unknown;
}

export interface DraftAttachment {
  id?: string | null;
  filename: string;
  contentType?: string;
  sizeBytes: number;
  state: 'uploading' | 'ready' | 'failed' | string;
  error?: string | null;
  sourceFileId?: string;
}

export interface Draft {
  id: string;
  accountId: string;
  fromAliasId: string | null;
  fromAddress: string | null;
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
  body: string;
  replyToId: string | null;
  mode: string | null;
  templateId: string | null;
  templateName: string | null;
  variables: Record<string, string>;
  attachments: DraftAttachment[];
  sync: string | null;
  updatedAt: number;
  [member: string]: unknown;
}

export interface FromOption {
  accountId: string;
  address: string;
  displayName: string;
  aliasId: string | null;
}

// An opened conversation (`openMessage`).
export interface ThreadItem {
  id: string;
  outgoing: boolean;
  from: string;
  fromName: string;
  to: string;
  cc: string[];
  occurredAt: number;
  status?: string | null;
  avatarColor?: string | null;
  html?: string | null;
  text?: string | null;
  blockedImages: number;
  imagesAllowed: boolean;
  bodyExpired: boolean;
  loaded: boolean;
  subject: string;
  auth?: { ok: boolean; summary?: string | null; failChip?: string | null; note?: string | null } | null;
  safety?: { level?: string; links?: FlaggedLink[]; moreLinks?: number } | null;
  attachments?: Attachment[];
}

export interface ThreadDetail {
  row: MessageRowView;
  subject: string;
  items: ThreadItem[];
  bounced: boolean;
  replyFrom: FromOption | null;
}

// Attachments and the safety checks of a message's links and files.
export interface FlaggedLink {
  shown: string;
  target: string;
  href: string;
  key: string;
  capped?: boolean;
}

export interface PdfCheck {
  state: string;
  reason?: string | null;
  flagged?: boolean;
  hosts?: string[];
  ipHost?: string | null;
  fullPageLink?: boolean;
  pictureWithLink?: boolean;
  activeContent?: string[];
  pagesRead?: number;
  pages?: number;
  linkCount?: number;
}

export interface FileVerdict {
  flagged?: boolean;
  finding?: string | null;
  label?: EngineText | null;
  sentences?: EngineText[];
  note?: EngineText | null;
}

export interface Attachment {
  id: string;
  filename: string;
  contentType: string;
  sizeBytes: number;
  cached: boolean;
  safety?: PdfCheck | null;
  file?: FileVerdict | null;
}

// An address's aliases (`addressSettings`, `createAlias`, `removeAlias`), its devices, and the inboxes of its domain.
export interface Alias {
  id: string;
  address: string;
  localPart: string;
  active: boolean;
}

export interface AddressOverview {
  accountId: string;
  address: string;
  domain?: string | null;
  canManage: boolean;
  used?: number | null;
  max?: number | null;
  aliases: Alias[];
}

export interface Device {
  id: string;
  name: string;
  platform: string;
  createdAt: number;
  lastUsedAt: number;
  current: boolean;
}

export interface DomainInboxes {
  accountId: string;
  domain: string;
  canManage: boolean;
  inboxes: { id: string; address: string; displayName: string | null; loginEnabled: boolean; catchAll: boolean; isMe: boolean; onThisDevice: boolean }[];
  used?: number | null;
  max?: number | null;
}

export interface CreatedInbox {
  inbox: { address: string; loginEnabled: boolean };
  account?: AccountView | null;
  signInError?: CoreError | null;
}

/** The request that `workspaceRequest` forwards with the workspace sign-in. */
export interface WorkspaceRequest {
  method: string;
  path: string;
  contentType: string | null;
  accept: string | null;
  idempotencyKey: string | null;
  body: string | null;
}

/** The workspace's answer as `workspaceRequest` hands it back; the body is base64. */
export interface WorkspaceResponse {
  status: number;
  contentType?: string | null;
  contentDisposition?: string | null;
  retryAfter?: string | null;
  body?: string | null;
}
