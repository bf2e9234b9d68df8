// One company of the list: ticked with Space or its box, opened with Enter or a click. Memoised,
// so a tick or a poll redraws only the rows whose data changed.
import { memo } from 'react';
import { Badge } from '../../ui';
import { socialNetworkName } from '../../workspace/socialProfiles';
import { categoryLabel, statusBadge, techText, type CompanyRowData, type ListColumns } from './companies';
import { CompanyMark } from '../common';
import { contactsRouter } from '../contactsRouter';
import { routes } from '../routes';
import { SocialIcon } from './SocialIcon';
import styles from './CompaniesList.module.css';

export const CompanyRow = memo(function CompanyRow({ row, rowIndex, selected, columns, template, onToggle }: {
  row: CompanyRowData; rowIndex: number; selected: boolean; columns: ListColumns; template: string; onToggle: (id: string) => void;
}) {
  const badge = statusBadge(row.statusWord, row.running);
  const open = () => contactsRouter.navigate(routes.company(row.id));
  const tech = columns.tech ? techText(row.tech) : null;
  const networks = row.networks.slice(0, 4);
  const names = row.networks.map(socialNetworkName).join(', ');
  return (
    <div role="row" tabIndex={0} aria-rowindex={rowIndex} aria-label={row.name} className={styles.row} style={{ gridTemplateColumns: template }}
      data-testid="company-row" data-company={row.domain} data-selected={selected ? '' : undefined} onClick={open}
      onKeyDown={(e) => {
        // One Tab stop per row: Enter opens the company, Space ticks it.
        if (e.target !== e.currentTarget) return;
        if (e.key === 'Enter') open();
        else if (e.key === ' ') {
          e.preventDefault();
          onToggle(row.id);
        }
      }}>
      <span role="cell" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
        <input type="checkbox" tabIndex={-1} aria-label={`Select ${row.name}`} checked={selected} onChange={() => onToggle(row.id)} data-testid="company-select" />
      </span>
      <span role="cell" className={styles.who}>
        <CompanyMark color={row.color} mono={row.mono} size={26} logoUrl={row.logoUrl} />
        <span className={styles.whoText}>
          <span className={styles.name}>{row.name}</span>
          <span className={styles.domain}>{row.domain}</span>
        </span>
        {columns.social && networks.length > 0 ? (
          <span className={styles.social} role="img" title={`On ${names}`} aria-label={`On ${names}`} data-testid="company-row-social">
            {networks.map((n) => <SocialIcon key={n} network={n} />)}
            {row.networks.length > 4 ? <span className={styles.muted}>+{row.networks.length - 4}</span> : null}
          </span>
        ) : null}
      </span>
      {columns.category ? (
        <span role="cell" className={styles.ellipsis}>
          {row.categoryText || (row.top ? <span data-testid="company-row-category" title={`What they do: ${categoryLabel(row.top)}`}>{categoryLabel(row.top)}</span> : <span className={styles.muted}>—</span>)}
        </span>
      ) : null}
      {columns.basedIn ? <span role="cell" className={styles.ellipsis}>{row.basedIn || <span className={styles.muted}>—</span>}</span> : null}
      {tech ? <span role="cell" className={styles.ellipsis} title={tech.title || undefined}>{tech.text}</span> : null}
      <span role="cell" className={styles.right}>{row.peopleCount.toLocaleString('en-US')}</span>
      <span role="cell"><Badge kind={badge.kind}>{badge.label}</Badge></span>
    </div>
  );
});

