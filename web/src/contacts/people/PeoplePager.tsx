// The foot of the people grid: which rows are shown of how many, how many are linked, and the pages.
import { Button } from '../../ui';
import { pageSize } from './people';
import type { PeoplePage } from './usePeoplePage';
import styles from './PeopleList.module.css';

export function PeoplePager({ p }: { p: PeoplePage }) {
  const { answer, contacts, chosen, page } = p;
  if (!answer || answer.total <= 0 || contacts.error) return null;
  const first = (answer.page - 1) * pageSize + 1;
  return (
    <div className={styles.pager}>
      <span data-testid="contacts-showing">Showing {first.toLocaleString('en-US')} to {(first + answer.items.length - 1).toLocaleString('en-US')} of {answer.total.toLocaleString('en-US')} {chosen ? `in ${chosen.name}` : 'contacts'}</span>
      <span data-testid="contacts-linked-summary">{answer.linkedAll.toLocaleString('en-US')} of {answer.totalAll.toLocaleString('en-US')} contacts linked to a company</span>
      {answer.totalPages > 1 ? (
        <span className={styles.pagerButtons}>
          <Button variant="secondary" disabled={page <= 1 || contacts.isFetching} onClick={() => p.go(p.audience, page - 1)} data-testid="contacts-previous">Previous</Button>
          <span data-testid="contacts-page">Page {answer.page} / {answer.totalPages}</span>
          <Button variant="secondary" disabled={page >= answer.totalPages || contacts.isFetching} onClick={() => p.go(p.audience, page + 1)} data-testid="contacts-next">Next</Button>
        </span>
      ) : null}
    </div>
  );
}
