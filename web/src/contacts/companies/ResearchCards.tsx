// The research cards of the company page's main column: each official register's record, the
// latest published figures, and the research sources read on every enrichment.
import { amountText } from './companies';
import type { CompanyCardProps } from './companySlots';
import { RegisterCard } from './RegisterCard';
import { researchOf } from './research';
import { ResearchCard, Source } from './ResearchCard';
import { SourcesCard } from './SourcesCard';
import styles from './ResearchCards.module.css';

export function ResearchCards({ company, view, editReason, onCompany }: CompanyCardProps) {
  const research = researchOf(company.research);
  const financials = research.financials ?? [];
  return (
    <>
      {(research.registries ?? []).map((r, i) => <RegisterCard key={i} r={r} />)}
      {financials.length > 0 ? (
        <ResearchCard title="Financials" testId="research-financials" hint="The latest published figure of each, with its year.">
          <dl className={styles.rows}>
            {financials.map((f, i) => (
              <div key={i} className={styles.row}>
                <dt>{f.label}{f.year ? ` · ${f.year}` : ''}</dt>
                <dd><span data-testid="research-amount">{typeof f.amount === 'number' ? amountText(f.amount, f.currency) : ''}</span> <Source source={f.source} /></dd>
              </div>
            ))}
          </dl>
        </ResearchCard>
      ) : null}
      <SourcesCard company={company} domain={view.domain} research={research} editReason={editReason} onCompany={onCompany} />
    </>
  );
}
