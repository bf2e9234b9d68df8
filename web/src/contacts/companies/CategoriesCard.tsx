// The company page's categories: the top ones with their scores and where they came from.
import { Button } from '../../ui';
import { ContactsLink } from '../ContactsLink';
import { categoryAxes, categoryLabel, rankScores } from './companies';
import { categorySourceNote } from './companyForm';
import { type CompanyCardProps } from './companySlots';
import { RadarChart } from './RadarChart';
import styles from './CompanyPage.module.css';

export function CategoriesCard({ view, editReason, openEditor }: CompanyCardProps) {
  const ranked = rankScores(view.categories.scores);
  const note = categorySourceNote(view.categories.source, view.enrichProvider);
  const entries = categoryAxes.map((a) => ({ label: a.label, short: a.short, value: Number(view.categories.scores[a.id] ?? 0) }));
  const spoken = ranked.map((r) => `${categoryLabel(r.id)} ${r.score} of 100`).join(', ');
  return (
    <section className={styles.card} data-testid="company-categories" aria-label="What they do — categories">
      <div className={styles.cardHead}>
        <h2 className={styles.cardTitle}>What they do — categories</h2>
        {note ? <span className={styles.cardNote} data-testid="company-categories-source">{note}</span> : null}
      </div>
      {ranked.length === 0 ? (
        <>
          <p className={styles.muted} data-testid="company-categories-empty">Not placed yet. Categories follow from what they do — fill in the profile, or pick them yourself.</p>
          <Button variant="secondary" disabled={editReason !== null} disabledReason={editReason} onClick={() => openEditor({ section: 'categories' })}>Pick categories</Button>
        </>
      ) : (
        <>
          <RadarChart entries={entries} max={100} full ticks testId="company-categories-radar"
            label={`${view.name} on the what-they-do categories: ${spoken}.`} caption={`${view.name} by category`} valueHeading="Score" />
          <div className={styles.chips}>
            {ranked.slice(0, 3).map((r, i) => (
              <ContactsLink key={r.id} to={`/contacts?tab=companies&category=${encodeURIComponent(r.id)}`} className={styles.categoryChip} data-first={i === 0 ? '' : undefined}
                title={`Every company that is mainly ${categoryLabel(r.id)}`} data-testid="company-category-chip" data-category={r.id}>
                {categoryLabel(r.id)} <b>{r.score}</b>
              </ContactsLink>
            ))}
          </div>
          <p className={styles.hint}>{view.categories.source === 'person' ? 'Enrichment never changes categories you picked.' : 'Its main category is the highest score. Press a category to see every company that is mainly that.'}</p>
          <Button variant="secondary" disabled={editReason !== null} disabledReason={editReason} onClick={() => openEditor({ section: 'categories' })}>Change</Button>
        </>
      )}
    </section>
  );
}
