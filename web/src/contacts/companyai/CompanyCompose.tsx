// "Personalized email": one e-mail to one person of a company, from one of the
// user's sending addresses, with an opening line from the profile or an AI. It is mounted anew for
// each opening (and each person or offer it opens on), so nothing of an earlier email is left.
import { useEffect, useEffectEvent, useMemo, useReducer, useRef, useState } from 'react';
import { Button, Dialog } from '../../ui';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { acceptedWrite, accountApi, companiesApi, workspaceTemplatesApi, type Company } from '../../workspace';
import {
  bodyToBlocks, defaultCompanyBody, insertionFor, knownMergeFields, openingLineSuggestions, recipientValues, renderCompanyText, templateNameFor, type CompanyFacts,
} from '../../workspace/mergeFields';
import { contactsRouter } from '../contactsRouter';
import { insertAtSelection } from '../writeToMany';
import { useWorkspaceUser, usePermissionReason } from '../workspaceUser';
import { avoidLines, chosenSender, firstName, lineChecklist, lineNeeds, offerHint, samplePerson, sendBlocked, sendingAddresses, warnings, type CompanyPerson, type LineNeed, type RankedOffer } from './compose';
import { composeReducer, composeStart } from './composeFlow';
import { useWriteKey } from '../useWriteKey';
import styles from './CompanyCompose.module.css';

export type WriterKind = 'checking' | 'server' | 'bridge' | 'none';

export interface LineWriterState {
  kind: WriterKind;
  /** Writes one line; the chosen offer goes along so the line can lead into it. */
  write: (ask: { contactId: string; offerId: string | null; avoid: string[] }, signal: AbortSignal) => Promise<string>;
  connecting: boolean;
  connectError: string | null;
  connect: () => void;
}

export function factsOf(c: Company): CompanyFacts {
  return {
    name: c.name, city: c.city, country: c.country, category: c.category, what: c.what, markets: c.markets,
    techGroups: c.tech, projects: c.projects, talkingPoints: c.talkingPoints, founded: c.founded,
  };
}

function Rendered({ text, values }: { text: string; values: Record<string, string | null> }) {
  const paragraphs = text.split(/\n{2,}/);
  return (
    <>
      {paragraphs.map((p, i) => (
        <p key={i} className={styles.para}>
          {renderCompanyText(p, values).map((s, j) => {
            if (s.field === null) return <span key={j}>{s.text}</span>;
            if (s.source === 'value') return <span key={j} className={styles.value} data-field={s.field}>{s.text}</span>;
            if (s.source === 'fallback') return <span key={j} className={styles.fallback} data-fallback={s.field} title={`No {{${s.field}}} on this profile — the fallback`}>{s.text}</span>;
            return <span key={j} className={styles.missing} data-missing={s.field}>{s.text}</span>;
          })}
        </p>
      ))}
    </>
  );
}

export function CompanyCompose({ company, open, initialPersonId, initialOfferId, onClose, onFillWithAi, fillBlocked, writer }: {
  company: Company;
  open: boolean;
  initialPersonId?: string | null;
  initialOfferId?: string | null;
  onClose: () => void;
  onFillWithAi?: (missing: LineNeed[]) => void;
  fillBlocked?: string | null;
  writer: LineWriterState;
}) {
  const user = useWorkspaceUser();
  const sendReason = usePermissionReason('send:email', 'send email');
  const templateReason = usePermissionReason('manage:templates', 'save a template');
  const people: CompanyPerson[] = company.people;
  const offers: RankedOffer[] = company.offers;
  const facts = useMemo(() => factsOf(company), [company]);
  const suggestions = useMemo(() => openingLineSuggestions(facts), [facts]);

  const accountId = useApp((s) => s.accountId);
  const mailboxes = useQuery({ queryKey: ['wsMailboxes', accountId], queryFn: ({ signal }) => accountApi.mailboxes(false, { signal }), retry: false });
  const workspaceQuery = useQuery({ queryKey: ['wsWorkspace', accountId], queryFn: ({ signal }) => accountApi.workspace({ signal }), retry: false });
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
  const { line, index, earlier, writing, note, error } = flow;
  const sent = flow.send === 'sent';
  const sending = flow.send === 'sending';
  const saving = flow.save.phase === 'saving';
  const savedTemplate = flow.save.phase === 'saved' ? flow.save : null;
  const templateName = flow.save.phase === 'naming' || flow.save.phase === 'saving' ? flow.save.name : null;
  const ask = useRef<AbortController | null>(null);
  const bodyRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => () => ask.current?.abort(), []);

  const person = people.find((p) => p.id === personId) ?? samplePerson(people, company.domain) ?? null;
  const offer = offers.find((o) => o.id === offerId) ?? offers[0] ?? null;
  const sender = addresses ? chosenSender(addresses, from, user?.email) : null;
  const needs = lineNeeds(company, person);
  const aiMode = (writer.kind === 'server' || writer.kind === 'bridge') && needs.length === 0;
  const shownLine = line?.text ?? (suggestions.length ? suggestions[index % suggestions.length] : '');
  const subjectText = subject ?? 'An idea for {{company.name}}';
  const bodyText = body ?? defaultCompanyBody(user?.name, workspace?.name);
  const values = recipientValues({ contact: person, company: facts, offer, openingLine: shownLine });

  const changed = () => dispatch({ type: 'changed' });

  const requestLine = (regenerating: boolean, fresh = false) => {
    if (!person || !aiMode) return;
    ask.current?.abort();
    const abort = new AbortController();
    ask.current = abort;
    const avoid = regenerating ? avoidLines(earlier, shownLine || null) : [];
    dispatch({ type: 'ask', fresh });
    writer.write({ contactId: person.id, offerId: offer?.id ?? null, avoid }, abort.signal)
      .then((text) => {
        if (!abort.signal.aborted) dispatch({ type: 'wrote', text });
      })
      .catch(() => {
        if (!abort.signal.aborted) dispatch({ type: 'writeFailed', regenerating });
      })
      .finally(() => { if (ask.current === abort) dispatch({ type: 'writeEnded' }); });
  };

  // A fresh AI line when the dialog opens, the person changes or AI mode starts, unless the user wrote one.
  const freshLine = useEffectEvent(() => {
    if (line?.source !== 'edited') requestLine(false, true);
  });
  useEffect(() => {
    if (open && aiMode) freshLine();
  }, [open, person?.id, aiMode]);

  const regenerate = () => {
    if (aiMode) return requestLine(true);
    dispatch({ type: 'nextProfileLine' });
  };
  const regenerateDisabled = writing || (aiMode ? !person : suggestions.length < 2 && !line);
  const regenerateTitle = aiMode ? `Ask the AI for another line for ${firstName(person?.name) || 'this person'}.` : regenerateDisabled ? 'There is only one line to write from this profile yet.' : undefined;

  const warnInput = { companyName: company.name, person, subject: subjectText, body: bodyText, values, status: company.status, postalAddressKnown: workspace !== null, postalAddress: workspace?.postalAddress, addressesLoaded: addresses !== null, senders: addresses?.length ?? 0 };
  const warns = warnings(warnInput);
  const blocked = sendBlocked({ ...warnInput, permission: sendReason, sender });

  const send = async () => {
    if (!person || !sender) return;
    dispatch({ type: 'sending' });
    try {
      const email = { contactId: person.id, from: sender, subject: subjectText, body: bodyText, offerId: offer?.id ?? null, openingLine: shownLine };
      await companiesApi.sendEmail(company.id, email, { idempotencyKey: writeKey({ company: company.id, email }) });
      dispatch({ type: 'sent' });
    } catch (e) {
      // The service took the e-mail even when its answer does not read: it is sent.
      if (acceptedWrite(e)) return dispatch({ type: 'sent' });
      dispatch({ type: 'sendFailed', error: e instanceof Error && e.message ? e.message : 'Could not send the email. Try again.' });
    }
  };
  const saveTemplate = async () => {
    if (templateName === null) return;
    dispatch({ type: 'saving' });
    try {
      const made = await workspaceTemplatesApi.create({ name: [...templateName.trim()].slice(0, 120).join(''), subject: subjectText, blocks: bodyToBlocks(bodyText) });
      let published = true;
      try { await workspaceTemplatesApi.publish(made.id); } catch { published = false; }
      dispatch({ type: 'saved', id: made.id, published });
    } catch (e) {
      dispatch({ type: 'saveFailed', error: e instanceof Error && e.message ? e.message : 'Could not save the template. Try again.' });
    }
  };
  const insert = (field: string) => {
    const el = bodyRef.current;
    if (!el) return;
    const { text, select } = insertionFor(field);
    setBody(insertAtSelection(el, text, select));
    changed();
  };
  const go = (path: string) => contactsRouter.navigate(path);
  const label = line?.source === 'edited' ? 'Opening line · edited by you' : line?.source === 'ai' ? 'Opening line · written by AI' : 'Opening line';

  return (
    <Dialog open={open} onClose={onClose} title={`Personalized email · ${company.name}`} width={660} testId="company-compose">
      <div className={styles.body}>
        <label className={styles.label} htmlFor="cmp-from">From</label>
        {addresses && addresses.length ? (
          <>
            <select id="cmp-from" data-testid="cmp-from" className={styles.input} value={sender ?? ''} onChange={(e) => { setFrom(e.target.value); changed(); }}>
              {addresses.map((a) => <option key={a} value={a}>{a}</option>)}
            </select>
            {user?.name ? <span className={styles.hint}>Sent as {user.name}.</span> : null}
          </>
        ) : (
          <span className={styles.hint}>{addresses === null ? 'Loading your addresses…' : <>None of your addresses can send yet. <button type="button" className={styles.link} onClick={() => go('/inbox')}>Open Inbox</button></>}</span>
        )}

        <span className={styles.label}>Send to</span>
        <div className={styles.row} data-testid="compose-to">
          {people.length ? people.map((p) => (
            <button key={p.id} type="button" className={styles.chip} aria-pressed={p.id === person?.id} data-person={p.email ?? ''} onClick={() => { setPersonId(p.id); dispatch({ type: 'person' }); }}>{p.name || p.email}</button>
          )) : <span className={styles.hint}>Nobody at {company.name} is linked yet.</span>}
        </div>

        <label className={styles.label} htmlFor="cmp-offer">Offer to pitch</label>
        <select id="cmp-offer" data-testid="cmp-offer" className={styles.input} value={offer?.id ?? ''} disabled={!offers.length} onChange={(e) => { setOfferId(e.target.value); changed(); }}>
          {offers.length ? offers.map((o) => <option key={o.id} value={o.id}>{o.name}</option>) : <option value="">No offers yet</option>}
        </select>
        <span className={styles.hint}>{offerHint(offer, offers.length > 0)}</span>

        <div className={styles.row}>
          <span className={`${styles.label} ${styles.grow}`} data-testid="compose-opener-label">{label}</span>
          <button type="button" className={styles.small} data-testid="compose-regenerate" disabled={regenerateDisabled} title={regenerateTitle} onClick={regenerate}>{writing ? 'Writing…' : 'Regenerate'}</button>
        </div>
        {editing ? (
          <textarea data-testid="compose-opener-input" className={styles.input} rows={3} maxLength={600} autoFocus value={shownLine}
            onChange={(e) => dispatch({ type: 'edit', text: e.target.value })}
            onKeyDown={(e) => { if (e.key === 'Escape' || (e.key === 'Enter' && !e.shiftKey)) { e.preventDefault(); e.stopPropagation(); setEditing(false); } }}
            onBlur={() => setEditing(false)} />
        ) : (
          <div role="button" tabIndex={0} className={styles.opener} data-testid="compose-opener" title="Click to edit the opening line" aria-label={`Opening line: ${shownLine}. Press Enter to edit it.`}
            onClick={() => setEditing(true)} onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); setEditing(true); } }}>
            {shownLine || 'Write an opening line…'}
          </div>
        )}
        <span className={styles.hint}>Written from {company.name}’s profile and talking points. Check it before you send.</span>
        {note ? <span className={styles.hint} data-testid="compose-opener-note">{note}</span> : null}
        {person && needs.length ? (
          <div className={styles.checklist} data-testid="compose-opener-checklist">
            <span>{lineChecklist(needs)}</span>
            <span>Until then the line comes from the profile.</span>
            {onFillWithAi && needs.some((n) => n !== 'firstName') ? (
              <button type="button" className={styles.link} data-testid="compose-fill-with-ai" aria-disabled={!!fillBlocked || undefined}
                title={fillBlocked ?? 'Open Company AI with a prompt that finds them on the company’s site'} onClick={() => { if (!fillBlocked) onFillWithAi(needs); }}>Fill with AI ›</button>
            ) : null}
          </div>
        ) : null}
        {writer.kind === 'none' && needs.length === 0 ? (
          <div data-testid="compose-ai-hint" className={styles.row}>
            <button type="button" className={styles.small} disabled={writer.connecting} title="Uses the AI bridge on this computer — the same one AI assist in the template designer connects to." onClick={writer.connect}>
              {writer.connecting ? 'Connecting to the AI bridge… approve it in its terminal' : 'Connect an AI to write this line'}
            </button>
            {writer.connectError ? <span className={styles.error} data-testid="compose-ai-connect-error">{writer.connectError} <button type="button" className={styles.link} onClick={() => go('/templates')}>Open Templates</button></span> : null}
          </div>
        ) : null}

        <label className={styles.label} htmlFor="cmp-subject">Subject</label>
        <input id="cmp-subject" data-testid="cmp-subject" className={styles.input} value={subjectText} onChange={(e) => { setSubject(e.target.value); changed(); }} />
        <label className={styles.label} htmlFor="cmp-body">Body</label>
        <textarea id="cmp-body" ref={bodyRef} data-testid="cmp-body" className={styles.input} rows={11} value={bodyText} onChange={(e) => { setBody(e.target.value); changed(); }} />
        <span className={styles.hint} data-testid="compose-fallback-hint">A field goes in with a fallback, like {'{{company.city|your city}}'}, for when a profile has no value — type over it to change it. A template saved from here then fits every company.</span>
        <div className={styles.row} data-testid="compose-insert">
          <span className={styles.label}>Insert a field</span>
          {knownMergeFields.map((f) => <button key={f} type="button" className={styles.small} title={`Inserts ${insertionFor(f).text}`} onClick={() => insert(f)}>{`{{${f}}}`}</button>)}
        </div>

        <div className={styles.preview} data-testid="compose-preview">
          <span className={styles.label}>Preview for {person?.name || 'a sample contact'}</span>
          <span><b>From</b> <span data-testid="preview-from">{sender ? (user?.name ? `${user.name} <${sender}>` : sender) : '—'}</span></span>
          <span><b>To</b> <span data-testid="preview-to">{person?.email || '—'}</span></span>
          <span><b>Subject</b> <span data-testid="preview-subject"><Rendered text={subjectText} values={values} /></span></span>
          <div data-testid="preview-body"><Rendered text={bodyText} values={values} /></div>
          <span className={styles.hint} data-testid="preview-footer-note">Ornevo adds your postal address and an unsubscribe link below this.</span>
        </div>

        {warns.length ? (
          <div className={styles.warns} data-testid="compose-warns">
            {warns.map((w) => <div key={w.key} className={styles.warn} data-warn={w.key}><span className={styles.badge} data-tone={w.tone}>{w.badge}</span><span>{w.text}</span></div>)}
          </div>
        ) : null}

        {sent ? <span className={styles.sent} data-testid="compose-sent"><b>queued</b> Shows in <button type="button" className={styles.link} onClick={() => go('/logs')}>Emails</button> in a few seconds</span> : null}
        {error ? <span className={styles.error} role="alert" data-testid="compose-error">{error}</span> : null}
        {savedTemplate ? (
          <span className={styles.hint} data-testid="compose-saved-template">
            {savedTemplate.published ? 'Saved to Templates and published — use it for many people from Write to many.' : 'Saved to Templates as a draft (publishing failed).'}{' '}
            <button type="button" className={styles.link} onClick={() => go(`/templates/${savedTemplate.id}`)}>Open in the designer</button>
          </span>
        ) : null}
        {templateName !== null ? (
          <form className={styles.row} data-testid="compose-save-template-form" onSubmit={(e) => { e.preventDefault(); void saveTemplate(); }}>
            <input className={`${styles.input} ${styles.growInput}`} aria-label="Template name" maxLength={120} value={templateName} onChange={(e) => dispatch({ type: 'name', name: e.target.value })} autoFocus />
            <Button variant="secondary" onClick={() => dispatch({ type: 'name', name: null })}>Cancel</Button>
            <Button type="submit" data-testid="compose-save-template-confirm" disabled={saving || !templateName.trim()}>{saving ? 'Saving…' : 'Save'}</Button>
          </form>
        ) : null}
        <div className={styles.buttons}>
          <Button variant="secondary" data-testid="compose-save-template" disabled={!!templateReason || saving} disabledReason={templateReason} onClick={() => dispatch({ type: 'name', name: templateNameFor(company.name, offer?.name) })}>Save as template</Button>
          <Button data-testid="compose-send" disabled={!!blocked || sending} disabledReason={blocked} onClick={() => void send()}>{sending ? 'Sending…' : person && firstName(person.name) ? `Send to ${firstName(person.name)}` : 'Send'}</Button>
        </div>
      </div>
    </Dialog>
  );
}
