// The workspace's own prompt templates and the built-in ones it may hide; kept in the form until Save changes.
import { useState } from 'react';
import { Button } from '../../ui';
import { agentFields, keptTemplate, moved, newTemplateId, withTemplate, type AgentSettingsDocument, type PromptTemplate, type PromptTemplateDraft } from './agentSettings';
import { Toggle } from './Toggle';
import styles from './settings.module.css';

type Limits = AgentSettingsDocument['limits']['templates'];
type Draft = PromptTemplateDraft & { fresh: boolean };

const labelOf = (key: string) => agentFields.find((f) => f.key === key)?.label ?? key;

function Counter({ length, limit }: { length: number; limit: number }) {
  return <span className={styles.counter} data-warn={length > limit * 0.9 ? '' : undefined}>{length} / {limit}</span>;
}

export function PromptTemplatesCard({ custom, hidden, builtin, limits, reason, onChange }: {
  custom: PromptTemplate[];
  hidden: string[];
  builtin: PromptTemplate[];
  limits: Limits;
  reason: string | null;
  onChange: (next: { custom: PromptTemplate[]; hidden: string[] }) => void;
}) {
  const [draft, setDraft] = useState<Draft | null>(null);
  const [error, setError] = useState<string | null>(null);
  const editable = !reason;
  const set = (c: PromptTemplate[], h = hidden) => onChange({ custom: c, hidden: h });
  const keep = () => {
    if (!draft) return;
    const kept = keptTemplate(draft);
    if (typeof kept === 'string') return setError(kept);
    set(withTemplate(custom, kept));
    setDraft(null);
    setError(null);
  };
  const full = custom.length >= limits.custom;
  return (
    <section className={styles.card} data-testid="agent-templates-card">
      <h3 className={styles.cardTitle}>Prompt templates</h3>
      <span className={styles.hint}>Ready-made prompts in Company AI’s <b>Templates</b> menu. Each one names the pages to read, so the assistant looks in the right place. Your own come first; a built-in template can be hidden but not edited.</span>
      <span className={styles.label}>Your templates</span>
      <ul className={styles.list} data-testid="agent-templates">
        {custom.length === 0 ? <li className={styles.hint}>None yet — the built-in templates below are what the menu offers.</li> : null}
        {custom.map((t, i) => (
          <li key={t.id} className={styles.item} data-agent-template={t.id}>
            <span className={styles.grow}><b>{t.title}</b> <span className={styles.hint}>{t.description}</span> {t.fields.map((f) => <span key={f} className={styles.chip}>{labelOf(f)}</span>)}</span>
            {editable ? (
              <>
                {i > 0 ? <button type="button" className={styles.small} aria-label={`Move ${t.title} up`} onClick={() => set(moved(custom, i, -1))}>↑</button> : null}
                {i < custom.length - 1 ? <button type="button" className={styles.small} aria-label={`Move ${t.title} down`} onClick={() => set(moved(custom, i, 1))}>↓</button> : null}
                <button type="button" className={styles.small} aria-label={`Edit ${t.title}`} onClick={() => { setDraft({ ...t, fresh: false }); setError(null); }}>Edit</button>
                <button type="button" className={styles.small} aria-label={`Delete ${t.title}`} onClick={() => { set(custom.filter((x) => x.id !== t.id)); if (draft?.id === t.id) setDraft(null); }}>Delete</button>
              </>
            ) : null}
          </li>
        ))}
      </ul>
      {draft ? (
        <div className={styles.card} data-testid="agent-template-editor">
          <span className={styles.label}>{draft.fresh ? 'New template' : 'Edit template'}</span>
          <label className={styles.label} htmlFor="agent-template-title">Title</label>
          <input id="agent-template-title" className={styles.input} data-testid="agent-template-title" maxLength={limits.title} placeholder="Check their pricing" value={draft.title} onChange={(e) => setDraft({ ...draft, title: e.target.value })} />
          <Counter length={draft.title.length} limit={limits.title} />
          <label className={styles.label} htmlFor="agent-template-description">Description (one line)</label>
          <input id="agent-template-description" className={styles.input} data-testid="agent-template-description" maxLength={limits.description} placeholder="Plans and prices from /pricing" value={draft.description} onChange={(e) => setDraft({ ...draft, description: e.target.value })} />
          <Counter length={draft.description.length} limit={limits.description} />
          <label className={styles.label} htmlFor="agent-template-prompt">Prompt — name the pages to read, like /pricing</label>
          <textarea id="agent-template-prompt" className={styles.area} rows={4} data-testid="agent-template-prompt" maxLength={limits.prompt} placeholder="Read /pricing and /plans. Fill in their business model and add a talking point about their plans." value={draft.prompt} onChange={(e) => setDraft({ ...draft, prompt: e.target.value })} />
          <Counter length={draft.prompt.length} limit={limits.prompt} />
          <span className={styles.label}>Fields it gathers</span>
          <div className={styles.row}>
            {agentFields.map((f) => {
              const on = draft.fields.includes(f.key);
              return (
                <button key={f.key} type="button" className={styles.mode} aria-pressed={on} data-template-field={f.key}
                  onClick={() => setDraft({ ...draft, fields: on ? draft.fields.filter((x) => x !== f.key) : agentFields.map((x) => x.key).filter((k) => k === f.key || draft.fields.includes(k)) })}>
                  {on ? '✓ ' : ''}{f.label}
                </button>
              );
            })}
          </div>
          {error ? <span className={styles.error} role="alert">{error}</span> : null}
          <div className={styles.row}>
            <Button data-testid="agent-template-done" onClick={keep}>{draft.fresh ? 'Add template' : 'Done'}</Button>
            <Button variant="secondary" onClick={() => { setDraft(null); setError(null); }}>Cancel</Button>
          </div>
          <span className={styles.hint}>Then press Save changes below to keep it.</span>
        </div>
      ) : editable ? (
        <div className={styles.row}>
          <Button variant="secondary" icon="plus" data-testid="agent-template-add" disabled={full} disabledReason={full ? `At most ${limits.custom} templates of your own` : null}
            onClick={() => { setDraft({ id: newTemplateId(), title: '', description: '', prompt: '', fields: [], fresh: true }); setError(null); }}>
            Add a template
          </Button>
          <span className={styles.hint}>{custom.length} of {limits.custom} of your own</span>
        </div>
      ) : null}
      <span className={styles.label}>Built in</span>
      <ul className={styles.list} data-testid="agent-builtin-templates">
        {builtin.map((t) => {
          const shown = !hidden.includes(t.id);
          return (
            <li key={t.id} className={styles.item} data-builtin-template={t.id}>
              <span className={shown ? styles.grow : `${styles.grow} ${styles.dim}`}><b>{t.title}</b> <span className={styles.hint}>{t.description}</span> {t.fields.map((f) => <span key={f} className={styles.chip}>{labelOf(f)}</span>)}</span>
              <span className={styles.hint}>{shown ? 'Shown' : 'Hidden'}</span>
              <Toggle testId={`agent-builtin-${t.id}`} label={`Show ${t.title} in the Templates menu`} on={shown} reason={reason}
                onChange={(on) => set(custom, on ? hidden.filter((h) => h !== t.id) : [...hidden, t.id])} />
            </li>
          );
        })}
      </ul>
    </section>
  );
}
