// The records of templates, recurring sends and the contact page the recurring
// builder suggests people from, as the engine writes them.

export interface TemplateListEntry {
  id: string;
  publicId: string;
  name: string;
  /** Unix milliseconds. */
  updatedAt: number | null;
  madeBy: string | null;
}

export interface TemplateDetail {
  id: string;
  publicId: string;
  name: string;
  subject: string;
  sourceHtml: string;
  required: string[];
  optional: string[];
}

export interface RecurringRecipient {
  email: string;
  name: string | null;
  contactId: string | null;
}

export interface RecurrenceRule {
  frequency: string;
  weekday: number | null;
  time: string;
  timezone: string;
  startsOn: string;
  businessDaysOnly: boolean;
}

export interface RecurringSend {
  id: string;
  name: string;
  status: 'active' | 'paused' | 'ended' | string;
  pausedReason: string | null;
  sender: { mailboxId: string; address: string; displayName: string };
  template: { id: string; name: string; subject: string; available: boolean };
  subject: string | null;
  variables: Record<string, unknown>;
  recipients: RecurringRecipient[];
  rule: RecurrenceRule;
  end: { kind: string; afterCount: number | null; onDate: string | null };
  summary: string | null;
  nextRunAt: string | null;
  upcoming: string[];
  runCount: number;
  lastRunAt: string | null;
  lastRunStatus: string | null;
  createdVia: string;
  createdAt: string;
  updatedAt: string;
}

export interface RecurringRun {
  id: string;
  trigger: string;
  occurrenceAt: string;
  status: string;
  recipientCount: number;
  sentCount: number;
  failedCount: number;
  error: string | null;
  startedAt: string | null;
  finishedAt: string | null;
  results: { email: string; status: string; messageId?: string; error?: string }[];
}

export interface RecurringSendDetail extends RecurringSend {
  runs: RecurringRun[];
}

export interface ContactPage {
  items: { id: string; email: string; name?: string | null; [member: string]: unknown }[];
  total: number;
  page: number;
  totalPages: number;
  totalAll: number;
}

/** The engine's `contactAudiences` answer: the workspace's audiences and how many contacts it has. */
export interface ContactAudiences {
  audiences: { id: string; name: string; color: string; count: number }[];
  totalContacts: number;
}

/** The engine's `companies` answer: the companies (their members as the service sends them) and their count. */
export interface CompaniesPage {
  items: { id: string; name: string; [member: string]: unknown }[];
  total: number;
}
