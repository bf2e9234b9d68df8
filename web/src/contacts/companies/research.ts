// The company research as the cards read it: every member optional, each read where it is shown.

export interface SourceRef { label?: string; url?: string | null }
export interface ResearchPerson { name?: string; title?: string; source?: SourceRef | null }
export interface Registry {
  registry?: string;
  country?: string;
  record?: Record<string, unknown> | null;
  note?: string | null;
  searchUrl?: string | null;
  candidates?: { name?: string; tradeName?: string; registryId?: string; status?: string; city?: string }[];
}
export interface Research {
  topContact?: { person?: ResearchPerson | null; email?: { address?: string; confidence?: string; why?: string; person?: string; provider?: string } | null } | null;
  people?: ResearchPerson[];
  registries?: Registry[];
  financials?: { label?: string; year?: string | number; amount?: number; currency?: string | null; source?: SourceRef | null }[];
  sources?: { label?: string; detail?: string | null; status?: string }[];
  registryLinks?: { label?: string; url?: string }[];
  company?: { country?: { name?: string; how?: string } | null } | null;
}

export const researchOf = (v: unknown): Research => (v && typeof v === 'object' ? (v as Research) : {});
export const researchText = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

const confidenceBadges: Record<string, [string, string]> = {
  found: ['Published', 'green'], pattern: ['Company pattern', 'blue'], guess: ['Unverified guess', 'amber'], general: ['Shared inbox', 'gray'],
};

/** The badge of the key contact's address: its text and colour, or none for an unknown rating. */
export function confidenceBadge(email: { confidence?: string; provider?: string } | null): [string, string] | undefined {
  return email?.confidence === 'verified' ? [`Verified (${email.provider ?? 'a provider'})`, 'green'] : confidenceBadges[email?.confidence ?? ''];
}
