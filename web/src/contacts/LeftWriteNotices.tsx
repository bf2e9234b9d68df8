// The outcome of the writes a person left before they answered (a drawer closed on a save): drawn
// above every page of the tab, so it follows them wherever they went. A failure stays until it is
// dismissed or followed back to its edit, which then holds the text that was not saved.
import { IconButton } from '../ui';
import { dismissLeftWrite, resumeLeftWrite, useLeftWrites, type LeftWriteNotice } from '../workspace';
import { ContactsLink } from './ContactsLink';
import styles from './LeftWriteNotices.module.css';

const sentence = (what: string) => what.charAt(0).toUpperCase() + what.slice(1);

function Notice({ n }: { n: LeftWriteNotice }) {
  if (n.state === 'saving') return <div className={styles.notice} data-testid="left-write-saving">Still saving {n.what}…</div>;
  if (n.state === 'saved') return <div className={styles.notice} data-testid="left-write-saved">Saved {n.what}.</div>;
  return (
    <div className={styles.notice} data-failed="" data-testid="left-write-failed">
      <span className={styles.text}>{sentence(n.what)} was not saved: {n.message}</span>
      {n.back ? (
        <ContactsLink to={n.back} className={styles.back} onClick={() => resumeLeftWrite(n.id)} data-testid="left-write-back">Back to the edit</ContactsLink>
      ) : null}
      <IconButton icon="close" title="Dismiss" onClick={() => dismissLeftWrite(n.id)} size={14} box={28} />
    </div>
  );
}

export function LeftWriteNotices() {
  const notices = useLeftWrites();
  const failed = notices.filter((n) => n.state === 'failed');
  const others = notices.filter((n) => n.state !== 'failed');
  // Both regions are there from the start, so what is put into them is read out.
  return (
    <div className={styles.notices}>
      <div role="alert" className={styles.region}>{failed.map((n) => <Notice key={n.id} n={n} />)}</div>
      <div role="status" className={styles.region}>{others.map((n) => <Notice key={n.id} n={n} />)}</div>
    </div>
  );
}
