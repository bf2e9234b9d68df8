// The sandbox page's message column: search, refresh and the actions on all
// trapped mail, and one row per trapped message.
import { Icon, IconButton, SearchField, useDisabledReason } from '../../ui';
import type { Sandbox } from '../../workspace';
import { emptyListText, trappedAge } from './sandbox';
import type { SandboxPageState } from './useSandboxPage';
import styles from './TrappedList.module.css';

function GatedSquare({ icon, label, reason, onClick, testId }: { icon: string; label: string; reason: string | null; onClick: () => void; testId: string }) {
  const reasoned = useDisabledReason(reason);
  return (
    <button type="button" className={`ornevo-icon-btn ${styles.square}`} aria-label={label} data-testid={testId}
      {...(reasoned?.attributes ?? {})} title={reasoned ? reasoned.attributes.title : label} onClick={reasoned ? undefined : onClick}>
      <Icon name={icon} size={15} />
      {reasoned?.description}
    </button>
  );
}

export function TrappedList({ page, sandbox, reason }: { page: SandboxPageState; sandbox: Sandbox; reason: string | null }) {
  const now = Date.now();
  const empty = emptyListText(sandbox);
  return (
    <section className={styles.column} aria-label="Trapped messages">
      <div className={styles.tools}>
        <SearchField className={styles.search} label="Search trapped messages" placeholder="Search…" value={page.search}
          onChange={(e) => page.setSearch(e.target.value)} data-testid="sandbox-search" />
        <IconButton icon="repeat" title="Refresh" bordered box={30} size={15} onClick={page.refreshRows} testId="sandbox-refresh" />
        <GatedSquare icon="inbox" label="Mark all read" reason={reason} onClick={page.markAllRead} testId="sandbox-read-all" />
        <GatedSquare icon="trash" label="Empty this sandbox" reason={reason} onClick={() => void page.empty(sandbox.total, sandbox.name)} testId="sandbox-empty" />
      </div>
      {page.error ? <div className={styles.error} role="alert" data-testid="sandbox-error">{page.error}</div> : null}
      <div className={styles.rows} role="list">
        {!page.error && page.rows && page.rows.length === 0 ? (
          <p className={styles.empty} data-testid="sandbox-list-empty">
            {empty.address ? (
              <>{empty.text}<code>{empty.address}</code>, or point a project’s SMTP settings at the credentials on the Integration tab.</>
            ) : empty.text}
          </p>
        ) : null}
        {(page.rows ?? []).map((m) => (
          // A list item holding its button: a button cannot itself be the item.
          <div key={m.id} role="listitem">
          <button type="button" className={styles.row} data-testid="sandbox-message-row" data-id={m.id}
            data-unread={m.read ? '0' : '1'} data-selected={page.selectedId === m.id ? '' : undefined}
            aria-current={page.selectedId === m.id ? 'true' : undefined} onClick={() => page.open(m.id)}>
            <span className={styles.dot} data-on={m.read ? undefined : ''} />
            {m.read ? null : <span className="ov-visually-hidden">Unread, </span>}
            <span className={styles.main}>
              <span className={styles.subject} data-unread={m.read ? undefined : ''}>{m.subject || '(no subject)'}</span>
              <span className={styles.to}>to: {m.toAddresses[0] ?? 'none'}</span>
            </span>
            <span className={styles.age}>{trappedAge(m.trappedAt, now)}</span>
          </button>
          </div>
        ))}
      </div>
    </section>
  );
}
