// The merge fields the company fills, shown with a sample person of it.
import { openingLineSuggestions, recipientValues } from '../../workspace/mergeFields';
import { samplePerson, type CompanyView } from './companies';
import styles from './CompanyPage.module.css';

export function MergeFieldsCard({ view, offer }: { view: CompanyView; offer: { name?: string | null; pitch?: string | null } | null }) {
  const person = samplePerson(view.people, view.domain);
  const facts = {
    name: view.name, city: view.texts.city, country: view.texts.country, category: view.texts.category, what: view.texts.what, markets: view.texts.markets,
    techGroups: view.tech, projects: view.projects, talkingPoints: view.talkingPoints,
  };
  const values: Record<string, string | null> = {
    ...recipientValues({ contact: person, company: facts, offer, openingLine: openingLineSuggestions(facts)[0] ?? null }),
    'contact.name': person?.name || null,
    'contact.email': person?.email || null,
    'contact.role': person?.role || null,
  };
  const fields = ['contact.first_name', 'contact.name', 'contact.email', 'contact.role', 'company.name', 'company.city', 'company.country', 'company.category',
    'company.what', 'company.markets', 'company.tech.main', 'company.project', 'ai.opening_line', 'offer.name', 'offer.pitch'];
  return (
    <section className={styles.card} data-testid="company-merge-fields" aria-label="Merge fields">
      <div className={styles.cardHead}><h2 className={styles.cardTitle}>Merge fields</h2></div>
      <p className={styles.hint}>Use these in any email, broadcast or automation. Each one fills in per recipient. Values shown for {person?.name || 'a sample contact'}.</p>
      <dl className={styles.mergeRows}>
        {fields.map((f) => (
          <div key={f} className={styles.mergeRow} data-field={f}>
            <dt><code>{`{{${f}}}`}</code></dt>
            <dd>{values[f] ?? <span className={styles.muted}>no value yet</span>}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
