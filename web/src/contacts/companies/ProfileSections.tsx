// The profile's own sections in the main column: the tech stack, projects and products, talking
// points, and the custom fields when there are any.
import type { CompanyView } from './companies';
import { Section } from './Section';
import styles from './CompanyPage.module.css';

export function ProfileSections({ view }: { view: CompanyView }) {
  return (
    <>
      <Section title="Tech stack" testId="company-tech-section" note={view.tech.length === 0 ? null : view.techSource === 'enrichment' ? 'Detected from page source and DNS' : 'Added by hand'}>
        {view.tech.length === 0 ? <p className={styles.muted}>Nothing detected yet.</p> : (
          <dl className={styles.tech} data-testid="company-tech">
            {view.tech.map((g, i) => (
              <div key={i} className={styles.techGroup}><dt>{g.group}</dt><dd className={styles.chips}>{g.items.map((t) => <span key={t} className={styles.chip}>{t}</span>)}</dd></div>
            ))}
          </dl>
        )}
      </Section>
      <Section title="Projects and products" testId="company-projects">
        {view.projects.length === 0 ? <p className={styles.muted}>No projects yet.</p> : (
          <ul className={styles.plainList}>
            {view.projects.map((p, i) => <li key={i}><b>{p.name}</b>{p.desc ? <span> — {p.desc}</span> : null}{p.year ? <span className={styles.muted}> · {p.year}</span> : null}</li>)}
          </ul>
        )}
      </Section>
      <Section title="Talking points" testId="company-talk" hint="What’s worth mentioning to someone here. The AI opening line is written from these.">
        {view.talkingPoints.length === 0 ? <p className={styles.muted}>No talking points yet.</p> : <ul className={styles.plainList}>{view.talkingPoints.map((t, i) => <li key={i}>{t}</li>)}</ul>}
      </Section>
      {view.customFields.length > 0 ? (
        <Section title="Custom fields" testId="company-custom">
          <dl className={styles.rows}>{view.customFields.map((f, i) => <div key={i} className={styles.row}><dt>{f.key}</dt><dd>{f.value}</dd></div>)}</dl>
        </Section>
      ) : null}
    </>
  );
}
