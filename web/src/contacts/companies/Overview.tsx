// The company page's overview: what the company does, where and how big.
import { basedIn, type CompanyView } from './companies';
import styles from './CompanyPage.module.css';
import { Section } from './Section';

const capital = (t: string) => (t ? t[0].toUpperCase() + t.slice(1) : t);

export function Overview({ view }: { view: CompanyView }) {
  const t = view.texts;
  const rows: [string, string][] = [
    ['What they do', t.what], ['How they operate', t.operate], ['Business model', t.businessModel], ['Based in', basedIn(t.city, t.country)],
    ['Sells in', capital(t.markets)], ['Languages', t.languages], ['Founded', t.founded], ['Team size', t.teamSize], ['Contact email', t.contactEmail], ['Contact phone', t.contactPhone],
  ];
  const shown = rows.filter(([, v]) => v.trim() !== '');
  return (
    <Section title="Overview" testId="company-overview">
      {shown.length === 0 && view.signals.length === 0 ? <p className={styles.muted}>Nothing here yet. Enrich from the website or fill it in by hand.</p> : (
        <dl className={styles.rows}>
          {shown.map(([label, value]) => <div key={label} className={styles.row}><dt>{label}</dt><dd>{value}</dd></div>)}
          {view.signals.length > 0 ? (
            <div className={styles.row}><dt>Signals</dt><dd className={styles.chips} data-testid="company-signals">{view.signals.map((s) => <span key={s} className={styles.chip}>{s}</span>)}</dd></div>
          ) : null}
        </dl>
      )}
    </Section>
  );
}
