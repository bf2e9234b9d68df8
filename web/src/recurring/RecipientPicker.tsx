// The builder's To field: chosen people as chips, typing and pasting
// addresses, and suggestions from the workspace's contacts.
import { useEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import type { RecurringRecipient } from '../bridge/recurringTypes';
import { Icon } from '../ui';
import { RecipientAvatar } from './RecipientAvatar';
import { isEmailAddress } from '../shared/emailAddress';
import { addRecipients, parseRecipients } from './recipients';
import styles from './RecipientPicker.module.css';

type Option = { kind: 'suggestion' | 'typed'; recipient: RecurringRecipient };

export function RecipientPicker({ accountId, recipients, onChange, labelledBy }: {
  accountId: string; recipients: RecurringRecipient[]; onChange: (next: RecurringRecipient[]) => void; labelledBy?: string;
}) {
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [focused, setFocused] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [search, setSearch] = useState('');
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const timer = window.setTimeout(() => setSearch(text.trim()), 200);
    return () => window.clearTimeout(timer);
  }, [text]);

  const workspace = useQuery({ queryKey: ['contactsAccount', accountId], queryFn: () => engineApi.contactsAccount(accountId) });
  const contacts = useQuery({
    queryKey: ['contacts', accountId, 'recurring-suggest', search],
    queryFn: () => engineApi.contacts(accountId, { q: search, page: 1, pageSize: 6 }),
    enabled: Boolean(workspace.data) && search !== '',
    staleTime: 30_000,
  });

  // An address typed or pasted whole that belongs to a contact takes the
  // contact's name, as one picked from the suggestions does: else the builder
  // counts a known person as having no name. Each address is looked up once.
  const latest = useRef(recipients);
  latest.current = recipients;
  const looked = useRef(new Set<string>());
  useEffect(() => {
    if (!workspace.data) return;
    const nameless = recipients.filter((r) => !r.name?.trim() && !r.contactId && !looked.current.has(r.email.toLowerCase())).slice(0, 20);
    if (nameless.length === 0) return;
    for (const r of nameless) looked.current.add(r.email.toLowerCase());
    void Promise.all(
      nameless.map((r) =>
        engineApi
          .contacts(accountId, { q: r.email, page: 1, pageSize: 5 })
          .then((page) => (Array.isArray(page?.items) ? page.items : []).find((c) => typeof c.email === 'string' && c.email.toLowerCase() === r.email.toLowerCase() && c.name))
          .catch(() => undefined),
      ),
    ).then((found) => {
      const names = new Map<string, { name: string; id: string }>();
      found.forEach((c, i) => c && names.set(nameless[i].email.toLowerCase(), { name: String(c.name), id: String(c.id) }));
      if (names.size === 0) return;
      onChange(latest.current.map((r) => {
        const c = !r.name?.trim() && !r.contactId ? names.get(r.email.toLowerCase()) : undefined;
        return c ? { ...r, name: c.name, contactId: c.id } : r;
      }));
    });
  }, [recipients, workspace.data, accountId, onChange]);

  const chosen = useMemo(() => new Set(recipients.map((r) => r.email.toLowerCase())), [recipients]);
  const trimmed = text.trim();
  const options: Option[] = useMemo(() => {
    const items = contacts.isSuccess && Array.isArray(contacts.data?.items) ? contacts.data.items : [];
    const out: Option[] = items
      .filter((c) => typeof c.email === 'string' && !chosen.has(c.email.toLowerCase()))
      .map((c) => ({ kind: 'suggestion', recipient: { email: c.email, name: c.name ? String(c.name) : null, contactId: c.id } }));
    const lower = trimmed.toLowerCase();
    if (isEmailAddress(trimmed) && !chosen.has(lower) && !out.some((o) => o.recipient.email.toLowerCase() === lower))
      out.push({ kind: 'typed', recipient: { email: trimmed, name: null, contactId: null } });
    return out;
  }, [contacts.isSuccess, contacts.data, chosen, trimmed]);
  const open = focused && trimmed !== '' && options.length > 0;
  // Suggestions can arrive after the highlight moved: it never points past the list.
  const lit = Math.min(highlight, Math.max(0, options.length - 1));

  const add = (list: RecurringRecipient[]) => onChange(addRecipients(recipients, list));
  const takeParsed = (source: string) => {
    const { valid, invalid } = parseRecipients(source);
    if (valid.length) add(valid);
    setText(invalid.join(', '));
    setError(invalid[0] ?? null);
  };
  const commit = () => {
    if (text.trim() !== '') takeParsed(text);
  };
  const pick = (o: Option) => {
    add([o.recipient]);
    setText('');
    setError(null);
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown' && open) {
      e.preventDefault();
      setHighlight(Math.min(lit + 1, options.length - 1));
    } else if (e.key === 'ArrowUp' && open) {
      e.preventDefault();
      setHighlight(Math.max(lit - 1, 0));
    } else if (e.key === 'Enter' || e.key === ',' || e.key === ';' || (e.key === 'Tab' && text !== '')) {
      if (text === '') return;
      e.preventDefault();
      const o = open ? options[lit] : undefined;
      if (o && o.kind === 'suggestion') pick(o);
      else commit();
    } else if (e.key === 'Backspace' && text === '' && recipients.length > 0) {
      onChange(recipients.slice(0, -1));
    }
  };
  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const pasted = e.clipboardData.getData('text');
    if (!/[,;\r\n]/.test(pasted)) return;
    e.preventDefault();
    takeParsed(pasted);
  };

  return (
    <div className={styles.box}>
      <div className={styles.field} onClick={() => input.current?.focus()}>
        {recipients.map((r, i) => (
          <span key={`${r.email}-${i}`} className={styles.chip} title={r.email} data-testid="recurring-chip">
            <RecipientAvatar recipient={r} size={20} ring={false} />
            <span className={styles.chipText}>{r.name?.trim() || r.email}</span>
            <button type="button" className={styles.remove} aria-label={translate('recurring.desktop.remove', { email: r.email })}
              onClick={(e) => {
                e.stopPropagation();
                onChange(recipients.filter((x) => x.email !== r.email));
              }}>
              <Icon name="close" size={11} />
            </button>
          </span>
        ))}
        <input ref={input} id="rec-to" data-testid="rec-to" className={styles.input} role="combobox" aria-expanded={open} aria-controls="rec-to-list"
          aria-autocomplete="list" aria-labelledby={labelledBy} aria-activedescendant={open ? `rec-to-${lit}` : undefined}
          aria-invalid={error ? true : undefined} autoComplete="off" spellCheck={false}
          placeholder={recipients.length === 0 ? translate('recurring.toPlaceholder') : undefined}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setHighlight(0);
            setError(null);
          }}
          onFocus={() => setFocused(true)}
          onBlur={() => {
            setFocused(false);
            const t = text.trim();
            if (isEmailAddress(t) && !chosen.has(t.toLowerCase())) {
              add([{ email: t, name: null, contactId: null }]);
              setText('');
            }
          }}
          onKeyDown={onKey} onPaste={onPaste} />
      </div>
      {open ? (
        <ul id="rec-to-list" role="listbox" className={styles.list} data-testid="rec-to-list">
          {options.map((o, i) => (
            <li key={`${o.kind}-${o.recipient.email}`} id={`rec-to-${i}`} role="option" aria-selected={i === lit}
              className={`${styles.option} ${o.kind === 'typed' ? styles.typed : ''}`}
              onMouseDown={(e) => e.preventDefault()} onMouseEnter={() => setHighlight(i)} onClick={() => pick(o)}>
              {o.kind === 'typed' ? (
                <>
                  <Icon name="plus" size={13} />
                  <span>{translate('recurring.toAddTyped', { email: o.recipient.email })}</span>
                </>
              ) : (
                <>
                  <span>{o.recipient.name ?? o.recipient.email}</span>
                  {o.recipient.name ? <span className={styles.second}>{o.recipient.email}</span> : null}
                </>
              )}
            </li>
          ))}
        </ul>
      ) : null}
      {error ? <div className={styles.error} role="alert">{translate('recurring.desktop.invalidEmail', { email: error })}</div> : null}
    </div>
  );
}
