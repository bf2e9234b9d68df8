// The company-link filter of the people list: all, linked, not linked, each with its count.
import type { ContactPageAnswer } from '../../workspace';
import type { LinkFilter } from '../routes';
import styles from './PeopleList.module.css';

export function LinkChips({ link, counts, onChange }: { link: LinkFilter | null; counts: ContactPageAnswer['linkCounts'] | undefined; onChange: (next: LinkFilter | null) => void }) {
  const chips: [LinkFilter | null, string, number | undefined][] = [
    [null, 'All', counts?.all],
    ['linked', 'Linked', counts?.linked],
    ['unlinked', 'Not linked', counts?.unlinked],
  ];
  return (
    <div role="group" aria-label="Filter by company link" className={styles.chips}>
      {chips.map(([value, label, n]) => (
        <button key={label} type="button" className={styles.chip} aria-pressed={link === value} onClick={() => onChange(value)} data-testid={`link-filter-${value ?? 'all'}`}>
          {label}{n !== undefined ? <span className={styles.chipCount}>{n.toLocaleString('en-US')}</span> : null}
        </button>
      ))}
    </div>
  );
}
