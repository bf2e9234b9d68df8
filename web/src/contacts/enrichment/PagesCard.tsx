// The pages the agent reads after the homepage and the about page: the paths in order, how many
// pages a run reads, and whether it follows only the homepage's links.
import { useState } from 'react';
import { Button } from '../../ui';
import { addPath, moved, type AgentSettings } from './agentSettings';
import { Toggle } from './Toggle';
import styles from './settings.module.css';

export function PagesCard({ form, maxLimit, pathLimit, reason, update }: { form: AgentSettings; maxLimit: number; pathLimit: number; reason: string | null; update: (s: Partial<AgentSettings>) => void }) {
  const [typed, setTyped] = useState('');
  const [refusal, setRefusal] = useState<string | null>(null);
  const add = () => {
    const r = addPath(form.pages, typed, pathLimit);
    if (!r) return;
    setRefusal(r.error);
    if (!r.error) {
      update({ pages: r.list });
      setTyped('');
    }
  };
  return (
    <section className={styles.card} data-testid="agent-pages-card">
      <h3 className={styles.cardTitle}>Pages to read</h3>
      <span className={styles.hint}>The homepage and the about page are always read first. Then the agent tries these paths, top first, until it reaches the page limit.</span>
      <div className={styles.row}><span className={styles.chip}>Homepage · always</span><span className={styles.chip}>About page · always</span></div>
      <ol className={styles.list} data-testid="agent-pages">
        {form.pages.length === 0 ? <li className={styles.hint}>No extra paths — only the homepage and the about page are read.</li> : null}
        {form.pages.map((p, i) => (
          <li key={p} className={styles.item} data-agent-page={p}>
            <span className={`${styles.mono} ${styles.grow}`}>{i + 1}. {p}</span>
            {!reason ? (
              <>
                <button type="button" className={styles.small} aria-label={`Move ${p} up`} disabled={i === 0} onClick={() => update({ pages: moved(form.pages, i, -1) })}>↑</button>
                <button type="button" className={styles.small} aria-label={`Move ${p} down`} disabled={i === form.pages.length - 1} onClick={() => update({ pages: moved(form.pages, i, 1) })}>↓</button>
                <button type="button" className={styles.small} aria-label={`Remove ${p}`} onClick={() => update({ pages: form.pages.filter((x) => x !== p) })}>Remove</button>
              </>
            ) : null}
          </li>
        ))}
      </ol>
      {!reason ? (
        <div className={styles.row}>
          <input className={styles.input} data-testid="agent-page-input" aria-label="Add a path" placeholder="/press" value={typed} onChange={(e) => { setTyped(e.target.value); setRefusal(null); }} onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); add(); } }} />
          <Button variant="secondary" onClick={add} disabled={!typed.trim() || form.pages.length >= pathLimit}>Add path</Button>
        </div>
      ) : null}
      <span className={refusal ? styles.error : styles.hint} data-testid="agent-pages-note">{refusal ?? `${form.pages.length} of ${pathLimit} paths`}</span>
      <label className={styles.label} htmlFor="agent-max-pages">Max pages per run</label>
      <select id="agent-max-pages" className={styles.select} data-testid="agent-max-pages" value={form.maxPages} disabled={!!reason} title={reason ?? undefined} onChange={(e) => update({ maxPages: Number(e.target.value) })}>
        {Array.from({ length: Math.max(1, maxLimit) }, (_, i) => i + 1).map((n) => <option key={n} value={n}>{n} {n === 1 ? 'page' : 'pages'}</option>)}
      </select>
      <Toggle testId="agent-follow-links" label="Only follow pages the homepage links to" hint="Off: paths the homepage does not link to are tried too — a missing one costs a request." on={form.followLinksOnly} reason={reason} onChange={(on) => update({ followLinksOnly: on })} />
    </section>
  );
}
