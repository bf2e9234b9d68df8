// Who Write to many goes to: the recipients the selection names, everyone's state (ready, skipped
// for a missing field, left out), the counts, and the person previewed.
import { useMemo } from 'react';
import { useQuery } from '@tanstack/react-query';
import { personalisedApi, writeErrorText, type Recipient, type Selection } from '../../workspace';
import type { MergeValues } from '../../workspace/mergeFields';
import type { WtmChoices } from './wtmChoices';
import { effectiveValues, missingSummary, recipientStateFor, type LineOverride, type RecipientState } from './writeToMany';

export interface WtmCounts { ready: number; skipped: number; leftOut: number; missing: string }

export interface WtmRecipients {
  loaded: boolean;
  error: string | null;
  people: Recipient[];
  /** Recipients the service named whose record did not read: never sent to, and said. */
  unreadable: number;
  sendable: number;
  states: RecipientState[];
  counts: WtmCounts;
  companies: number;
  previewAt: number;
  person: Recipient | null;
  personValues: MergeValues | undefined;
  override: LineOverride | undefined;
}

export function useWtmRecipients(open: boolean, accountId: string | null, selection: Selection, choices: WtmChoices['recipients'], previewId: string | null, needed: readonly string[]): WtmRecipients {
  const recipients = useQuery({
    queryKey: ['wsWtmRecipients', accountId, JSON.stringify(selection)],
    queryFn: ({ signal }) => personalisedApi.recipients(selection, { signal }),
    enabled: open,
    staleTime: 0,
    gcTime: 0,
    retry: false,
  });
  const people: Recipient[] = useMemo(() => recipients.data?.recipients ?? [], [recipients.data]);
  // Everyone's state hangs on the fields the texts need, not on the texts: typing words that add no
  // field leaves every state (and so the list of hundreds of rows) as it was.
  const states = useMemo(() => people.map((r) => recipientStateFor(r, choices, needed)), [people, choices, needed]);
  const counts = useMemo(() => ({
    ready: states.filter((s) => s.state === 'ready').length,
    skipped: states.filter((s) => s.state === 'skip').length,
    leftOut: states.filter((s) => s.state === 'out').length,
    missing: missingSummary(states),
  }), [states]);
  const companies = useMemo(() => new Set(people.map((r) => r.company?.id).filter(Boolean)).size, [people]);
  const previewAt = Math.max(0, previewId ? people.findIndex((r) => r.contactId === previewId) : people.findIndex((r) => r.sendable));
  const person = people[previewAt] ?? null;
  const personValues = useMemo(() => (person ? effectiveValues(person, choices) : undefined), [person, choices]);
  return {
    loaded: recipients.data !== undefined,
    error: recipients.isError ? writeErrorText(recipients.error, 'Could not read who this goes to.') : null,
    people,
    unreadable: recipients.data?.unreadable.length ?? 0,
    sendable: recipients.data?.sendable ?? 0,
    states, counts, companies, previewAt, person, personValues,
    override: person ? choices.overrides[person.contactId] : undefined,
  };
}
