// The engine's records as the interface reads them (only the members screens use).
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
  toName: string;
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
