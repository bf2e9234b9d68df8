// One official register's record of the company, with its other close matches.
import { researchText as text, type Registry } from './research';
import { ResearchCard } from './ResearchCard';
import styles from './ResearchCards.module.css';

export function RegisterCard({ r }: { r: Registry }) {
  const name = r.registry ?? 'Register';
  const gleif = name.startsWith('GLEIF');
  const rec = r.record ?? {};
  const employees = typeof rec.employees === 'number' ? rec.employees.toLocaleString('en-US') : text(rec.employees);
  const rows: [string, string][] = [
    ['Registered name', text(rec.name)], ['Trade name', text(rec.tradeName)], [gleif ? 'LEI' : 'Registration no.', text(rec.registryId)], ['Legal form', text(rec.legalForm)],
    ['Status', text(rec.status)], ['Owner', text(rec.owner)], ['Main activity', text(rec.activity)], ['Employees', employees], ['Size', text(rec.sizeBand)],
    [gleif ? 'Legal address' : 'Registered in', text(rec.city)], ['Registered', text(rec.registeredOn)], ['Dissolved', text(rec.dissolvedOn)],
  ];
  const candidates = r.candidates ?? [];
  return (
    <ResearchCard title={name} testId={`research-register-${gleif ? 'gleif' : (r.country ?? '').toLowerCase()}`} hint="The company as its official register records it.">
      <dl className={styles.rows}>{rows.filter(([, v]) => v).map(([k, v]) => <div key={k} className={styles.row}><dt>{k}</dt><dd>{v}</dd></div>)}</dl>
      {r.note ? <p className={styles.hint}>{r.note}</p> : null}
      {r.searchUrl ? <a href={r.searchUrl} target="_blank" rel="noreferrer">Open the register ↗</a> : null}
      {candidates.length > 0 ? (
        <details>
          <summary>{candidates.length} other close {candidates.length === 1 ? 'match' : 'matches'}</summary>
          <ul className={styles.list}>
            {candidates.map((c, i) => (
              <li key={i}><b>{c.name}</b>{c.tradeName ? ` · ${c.tradeName}` : ''}<span className={styles.muted}> {[c.registryId, c.status, c.city].filter(Boolean).join(' · ')}</span></li>
            ))}
          </ul>
        </details>
      ) : null}
    </ResearchCard>
  );
}
