// The people a company's pages named: each can become a contact linked to it, or be dismissed.
import { useReducer } from 'react';
import { Button, Icon } from '../../ui';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { companiesApi, useWrite, writeErrorText, type Company, type FoundAdded, workspaceQueries } from '../../workspace';
import { foundFooter, foundNote, foundOrigin, offersAddAll, shownPeople } from './cards';
import { peopleFoundReducer, peopleFoundStart } from './peopleFoundFlow';
import { routes } from '../routes';
import styles from './cards.module.css';

/** One action on the people found: a person added or dismissed, or all of them added; `key` is what is shown busy. */
type FoundAction = { key: string; kind: 'add' | 'dismiss'; personId: string; who: string; audience: string | null } | { key: 'all'; kind: 'all'; audience: string | null };


/** An address that may wrap after "@" and before "." or "/". */
const breakable = (text: string) => text.split(/(?<=@)|(?=[./])/).flatMap((part, i) => (i ? [<wbr key={i} />, part] : [part]));

export function PeopleFoundCard({ company, reason, onChange }: { company: Company; reason: string | null; onChange: (c: Company) => void }) {
  const [s, dispatch] = useReducer(peopleFoundReducer, peopleFoundStart);
  const { audienceId, outcomes, skipped } = s;

  const accountId = useApp((s) => s.accountId);
  const listed = useQuery(workspaceQueries.audiences(accountId, 'peopleFound'));
  const audiences = listed.data?.audiences ?? [];

  const people = company.peopleFound;
  const shown = shownPeople(people);
  // One action at a time: a person's id (Add), `d:` and the id (Dismiss), or "all".
  const action = useWrite((a: FoundAction): Promise<FoundAdded> => (a.kind === 'all' ? companiesApi.addAllFound(company.id, a.audience)
    : a.kind === 'add' ? companiesApi.addFoundPerson(company.id, a.personId, a.audience) : companiesApi.dismissFoundPerson(company.id, a.personId)), {
    // An answer that does not read: the page reads the company again to show what was done.
    invalidates: (_v, { answer }) => (answer ? [] : [['wsCompany', accountId, company.id]]),
    onDone: ({ answer }, { kind }) => {
      if (!answer) return;
      dispatch({ type: 'done', added: answer.added, skipped: kind === 'all' ? answer.skippedNoEmail : undefined });
      onChange(answer);
    },
    leftBehind: (a) => ({
      what: a.kind === 'all' ? `the addition of everyone found at ${company.name}` : a.kind === 'add' ? `the new contact ${a.who} from ${company.name}` : `the dismissal of ${a.who}, found at ${company.name}`,
      back: routes.company(company.id),
    }),
    failedText: 'That didn’t work.',
  });
  const busy = action.isPending ? action.variables.key : null;
  const error = action.error ? writeErrorText(action.error, 'That didn’t work. Try again.') : null;
  const act = (a: FoundAction) => {
    if (!action.inFlight()) action.mutate(a);
  };
  const audience = audienceId || null;
  const footer = foundFooter(people, skipped);

  return (
    <section className={styles.card} data-testid="people-found">
      <div className={styles.head}>
        <h3 className={styles.title}>People found · {shown.length}</h3>
        {offersAddAll(people) ? (
          <Button variant="secondary" data-testid="people-found-add-all" disabled={!!reason || busy !== null} disabledReason={reason}
            onClick={() => act({ key: 'all', kind: 'all', audience })}>{busy === 'all' ? 'Adding…' : 'Add all'}</Button>
        ) : null}
      </div>
      <span className={styles.hint}>From the company’s own pages and company research. Add makes a contact linked to {company.name}{audience ? ', in the audience below.' : ', in no audience.'}</span>
      {shown.length && audiences.length ? (
        <label className={styles.row}>
          <span className={styles.label}>Add to</span>
          <select className={styles.select} data-testid="people-found-audience" value={audienceId} onChange={(e) => dispatch({ type: 'audience', id: e.target.value })}>
            <option value="">No audience</option>
            {audiences.map((a) => <option key={a.id} value={a.id}>{a.name}</option>)}
          </select>
        </label>
      ) : null}
      {shown.length === 0 ? (
        <span className={styles.hint} data-testid="people-found-empty">{people.length ? 'Everyone found was dismissed.' : 'Nobody yet. Enrich from website lists the people its pages name with their own email or phone.'}</span>
      ) : null}
      {shown.map((p) => {
        const note = foundNote(p, company.id, outcomes[p.id]);
        const origin = foundOrigin(p);
        const noEmail = !p.email?.trim();
        return (
          <div key={p.id} className={styles.item} data-testid="people-found-row" data-email={p.email ?? ''} data-status={p.status}>
            <span className={styles.text}><b>{p.name || p.email || p.phone}</b>{p.role ? ` · ${p.role}` : ''}</span>
            {p.email ? <span className={styles.hint}>{breakable(p.email)}</span> : null}
            {p.phone ? <span className={styles.hint}>{p.phone}</span> : null}
            {origin ? <span className={styles.hint}>{origin}</span> : null}
            {note ? <span className={styles.note} data-plain={note.check ? undefined : ''} data-testid="people-found-note">{note.check ? <Icon name="check" size={12} /> : null} {note.text}</span> : null}
            {p.status !== 'added' ? (
              <div className={styles.row}>
                <Button data-testid="people-found-add" disabled={!!reason || busy !== null || noEmail} disabledReason={reason ?? (noEmail ? 'No email address found' : null)}
                  onClick={() => act({ key: p.id, kind: 'add', personId: p.id, who: p.name || p.email || p.phone || 'a person', audience })}>{busy === p.id ? 'Adding…' : 'Add'}</Button>
                <Button variant="secondary" data-testid="people-found-dismiss" disabled={!!reason || busy !== null} disabledReason={reason}
                  onClick={() => act({ key: `d:${p.id}`, kind: 'dismiss', personId: p.id, who: p.name || p.email || p.phone || 'a person', audience })}>Dismiss</Button>
              </div>
            ) : null}
          </div>
        );
      })}
      {error ? <span className={styles.error} role="alert">{error}</span> : null}
      {footer ? <span className={styles.hint}>{footer}</span> : null}
    </section>
  );
}
