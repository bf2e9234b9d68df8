// One trapped message: its facts, the Delete action, and its body as HTML,
// text, raw source or the SMTP facts.
import { Button } from '../../ui';
import { fromLine, trappedDate } from './sandbox';
import { TrappedFrame } from './TrappedFrame';
import type { BodyView, SandboxPageState } from './useSandboxPage';
import styles from './TrappedReader.module.css';

const views: { id: BodyView; label: string }[] = [
  { id: 'html', label: 'HTML' },
  { id: 'text', label: 'Text' },
  { id: 'raw', label: 'Raw source' },
  { id: 'tech', label: 'Tech info' },
];

export function TrappedReader({ page, reason }: { page: SandboxPageState; reason: string | null }) {
  const m = page.message;
  if (!page.selectedId || !m)
    return <p className={styles.none} data-testid="no-message-selected">Pick a trapped message on the left to read it.</p>;
  const to = m.toAddresses.length ? m.toAddresses.join(', ') : 'None';
  return (
    <article className={styles.reader}>
      <div className={styles.head}>
        <div className={styles.facts}>
          <h2 className={styles.subject} data-testid="message-subject">{m.subject || '(no subject)'}</h2>
          <dl className={styles.lines}>
            <dt>From</dt><dd>{fromLine(m)}</dd>
            <dt>To</dt><dd>{to}</dd>
            {m.ccAddresses.length ? (<><dt>Cc</dt><dd>{m.ccAddresses.join(', ')}</dd></>) : null}
            <dt>Trapped</dt><dd>{trappedDate(m.trappedAt)}</dd>
          </dl>
        </div>
        <Button variant="secondary" icon="trash" disabled={reason !== null} disabledReason={reason} onClick={page.remove} data-testid="delete-message">Delete</Button>
      </div>
      <div className={styles.views} role="tablist" aria-label="Message view">
        {views.map((v) => (
          <button key={v.id} type="button" role="tab" aria-selected={page.view === v.id} className={styles.view} data-testid={`body-${v.id}`} onClick={() => page.setView(v.id)}>{v.label}</button>
        ))}
      </div>
      <div className={styles.body}>
        {page.view === 'html' ? (
          m.bodyHtml ? <TrappedFrame html={m.bodyHtml} /> : <p className={styles.note} data-testid="message-html-empty">This message carries no HTML part.</p>
        ) : null}
        {page.view === 'text' ? (
          m.bodyText ? <pre className={styles.pre} data-testid="message-text">{m.bodyText}</pre> : <p className={styles.note} data-testid="message-text">This message carries no plain-text part.</p>
        ) : null}
        {page.view === 'raw' ? (
          <pre className={styles.pre} data-testid="message-raw">{page.raw ?? page.rawError ?? 'Loading raw source…'}</pre>
        ) : null}
        {page.view === 'tech' ? (
          <div data-testid="message-tech" className={styles.tech}>
            <h3>SMTP ENVELOPE</h3>
            <dl className={styles.lines}>
              <dt>MAIL FROM</dt><dd>{m.envelopeFrom || 'None'}</dd>
              <dt>RCPT TO</dt><dd>{m.envelopeTo.length ? m.envelopeTo.join(', ') : 'None'}</dd>
              <dt>Transport</dt><dd>{m.transport}</dd>
              <dt>Client</dt><dd>{m.clientIp ?? 'Not recorded'}</dd>
              <dt>Size</dt><dd>{m.sizeBytes} bytes</dd>
            </dl>
            <h3>HEADERS</h3>
            {m.headers.length ? (
              <dl className={styles.lines}>
                {m.headers.map((h, i) => (<div key={i} className={styles.header}><dt>{h.name}</dt><dd>{h.value}</dd></div>))}
              </dl>
            ) : <p className={styles.note}>No headers were readable in this message.</p>}
          </div>
        ) : null}
      </div>
    </article>
  );
}
