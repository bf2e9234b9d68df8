// The personalized email's container: the sending addresses and the workspace read once, who it
// goes to and with which offer, the opening line (from the profile or asked of an AI, the older ask
// aborted), the subject and body as typed, the send and the save as template as one write each,
// and what the dialog shows made of them.
import { useEffect, useEffectEvent, useMemo, useReducer, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { companiesApi, useTemplateSave, useWrite, writeErrorText, workspaceQueries, type Company } from '../../workspace';
import { defaultCompanyBody, insertionFor, openingLineSuggestions, recipientValues } from '../../workspace/mergeFields';
import { routes } from '../routes';
import { useWriteKey } from '../useWriteKey';
import { usePermissionReason, useWorkspaceUser } from '../workspaceUser';
import { insertAtSelection } from '../writeToMany';
import { avoidLines, chosenSender, factsOf, lineNeeds, samplePerson, sendBlocked, sendingAddresses, warnings, type CompanyPerson, type LineNeed, type RankedOffer } from './compose';
import { composeReducer, composeStart } from './composeFlow';

export type WriterKind = 'checking' | 'server' | 'bridge' | 'none';

export interface LineWriterState {
  kind: WriterKind;
  /** Writes one line; the chosen offer goes along so the line can lead into it. */
  write: (ask: { contactId: string; offerId: string | null; avoid: string[] }, signal: AbortSignal) => Promise<string>;
  connecting: boolean;
  connectError: string | null;
  connect: () => void;
}

export interface CompanyComposeProps {
  company: Company;
  open: boolean;
  initialPersonId?: string | null;
  initialOfferId?: string | null;
  onClose: () => void;
  onFillWithAi?: (missing: LineNeed[]) => void;
  fillBlocked?: string | null;
  writer: LineWriterState;
}

interface Email { contactId: string; from: string; subject: string; body: string; offerId: string | null; openingLine: string }

export function useCompanyCompose({ company, open, initialPersonId, initialOfferId, writer }: CompanyComposeProps) {
  const user = useWorkspaceUser();
  const sendReason = usePermissionReason('send:email', 'send email');
  const templateReason = usePermissionReason('manage:templates', 'save a template');
  const people: CompanyPerson[] = company.people;
  const offers: RankedOffer[] = company.offers;
  const facts = useMemo(() => factsOf(company), [company]);
  const suggestions = useMemo(() => openingLineSuggestions(facts), [facts]);

  const accountId = useApp((s) => s.accountId);
  const mailboxes = useQuery(workspaceQueries.mailboxes(accountId));
  const workspaceQuery = useQuery(workspaceQueries.workspace(accountId));
  // Unreadable or refused, the addresses are none that can send; the workspace stays unknown.
  const addresses = mailboxes.data ? sendingAddresses(mailboxes.data) : mailboxes.isError ? [] : null;
  const workspace = workspaceQuery.data ?? null;
  const [from, setFrom] = useState<string | null>(null);
  const [personId, setPersonId] = useState<string | null>(initialPersonId ?? null);
  const [offerId, setOfferId] = useState<string | null>(initialOfferId ?? null);
  const [editing, setEditing] = useState(false);
  const [subject, setSubject] = useState<string | null>(null);
  const [body, setBody] = useState<string | null>(null);
  const [flow, dispatch] = useReducer(composeReducer, composeStart);
  const writeKey = useWriteKey();
  const ask = useRef<AbortController | null>(null);
  const bodyRef = useRef<HTMLTextAreaElement>(null);
  useEffect(() => () => ask.current?.abort(), []);

  const person = people.find((p) => p.id === personId) ?? samplePerson(people, company.domain) ?? null;
  const offer = offers.find((o) => o.id === offerId) ?? offers[0] ?? null;
  const sender = addresses ? chosenSender(addresses, from, user?.email) : null;
  const needs = lineNeeds(company, person);
  const aiMode = (writer.kind === 'server' || writer.kind === 'bridge') && needs.length === 0;
  const { line, index, earlier } = flow;
  const shownLine = line?.text ?? (suggestions.length ? suggestions[index % suggestions.length] : '');
  const subjectText = subject ?? 'An idea for {{company.name}}';
  const bodyText = body ?? defaultCompanyBody(user?.name, workspace?.name);
  const values = recipientValues({ contact: person, company: facts, offer, openingLine: shownLine });
  const changed = () => dispatch({ type: 'changed' });

  // The way back from a send or a template save left behind opens the company's composer again,
  // for the same person: the e-mail both were made of is written there, not on the company page.
  const composerAgain = `${routes.company(company.id)}?write=${encodeURIComponent(person?.id ?? '')}`;
  // The service takes the e-mail even when its answer does not read: it is sent.
  const send = useWrite((email: Email) => companiesApi.sendEmail(company.id, email, { idempotencyKey: writeKey({ company: company.id, email }) }), {
    onDone: () => dispatch({ type: 'sent' }),
    onFailed: (e) => dispatch({ type: 'sendFailed', error: writeErrorText(e, 'Could not send the email. Try again.') }),
    leftBehind: () => ({ what: `the email to ${person?.name || person?.email || company.name}`, back: composerAgain }),
    failedText: 'Could not send the email.',
  });
  // A published template is offered in Write to many from now on.
  const save = useTemplateSave(accountId, {
    onDone: ({ answer }) => dispatch({ type: 'saved', id: answer?.id ?? null, published: answer?.published ?? false }),
    onFailed: (e) => dispatch({ type: 'saveFailed', error: writeErrorText(e, 'Could not save the template. Try again.') }),
    leftBehind: (t) => ({ what: `the template ${t.name}`, back: composerAgain }),
    failedText: 'Could not save the template.',
  });

  const requestLine = (regenerating: boolean, fresh = false) => {
    if (!person || !aiMode) return;
    ask.current?.abort();
    const abort = new AbortController();
    ask.current = abort;
    const avoid = regenerating ? avoidLines(earlier, shownLine || null) : [];
    dispatch({ type: 'ask', fresh });
    writer.write({ contactId: person.id, offerId: offer?.id ?? null, avoid }, abort.signal)
      .then((text) => { if (!abort.signal.aborted) dispatch({ type: 'wrote', text }); })
      .catch(() => { if (!abort.signal.aborted) dispatch({ type: 'writeFailed', regenerating }); })
      .finally(() => { if (ask.current === abort) dispatch({ type: 'writeEnded' }); });
  };
  // A fresh AI line when the dialog opens, the person changes or AI mode starts, unless the user wrote one.
  const freshLine = useEffectEvent(() => {
    if (line?.source !== 'edited') requestLine(false, true);
  });
  useEffect(() => {
    if (open && aiMode) freshLine();
  }, [open, person?.id, aiMode]);

  const warnInput = { companyName: company.name, person, subject: subjectText, body: bodyText, values, status: company.status, postalAddressKnown: workspace !== null, postalAddress: workspace?.postalAddress, addressesLoaded: addresses !== null, senders: addresses?.length ?? 0 };
  const templateName = flow.save.phase === 'naming' ? flow.save.name : null;

  return {
    user, people, offers, suggestions, addresses, sender, person, offer, needs, aiMode, flow, shownLine, subjectText, bodyText, values, editing, setEditing, bodyRef,
    warns: warnings(warnInput), blocked: sendBlocked({ ...warnInput, permission: sendReason, sender }), templateReason,
    sending: send.isPending, saving: save.isPending, templateName,
    savedTemplate: flow.save.phase === 'saved' ? flow.save : null,
    chooseFrom: (a: string) => { setFrom(a); changed(); },
    choosePerson: (id: string) => { setPersonId(id); dispatch({ type: 'person' }); },
    chooseOffer: (id: string) => { setOfferId(id); changed(); },
    typeSubject: (t: string) => { setSubject(t); changed(); },
    typeBody: (t: string) => { setBody(t); changed(); },
    editLine: (text: string) => dispatch({ type: 'edit', text }),
    regenerate: () => (aiMode ? requestLine(true) : dispatch({ type: 'nextProfileLine' })),
    insert: (field: string) => {
      const el = bodyRef.current;
      if (!el) return;
      const { text, select } = insertionFor(field);
      setBody(insertAtSelection(el, text, select));
      changed();
    },
    send: () => {
      if (!person || !sender || send.isPending) return;
      dispatch({ type: 'sending' });
      send.mutate({ contactId: person.id, from: sender, subject: subjectText, body: bodyText, offerId: offer?.id ?? null, openingLine: shownLine });
    },
    nameTemplate: (name: string | null) => { if (!save.isPending) dispatch({ type: 'name', name }); },
    saveTemplate: () => {
      if (templateName === null || save.isPending) return;
      dispatch({ type: 'saving' });
      save.mutate({ name: [...templateName.trim()].slice(0, 120).join(''), subject: subjectText, body: bodyText });
    },
  };
}

export type CompanyComposeState = ReturnType<typeof useCompanyCompose>;
