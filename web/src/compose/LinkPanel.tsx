// The panel that inserts a Markdown link, prefilled from the selection.
import { useRef, useState } from 'react';
import { Button, Icon, Tooltip } from '../ui';
import { useDismiss } from '../ui/DateTimeMenu';
import { markdownLink, usableLink } from './text';
import panel from './panel.module.css';
import styles from './LinkPanel.module.css';

export function LinkPanel({ buttonClass, onInsert, selection }: { buttonClass: string; onInsert: (text: string) => void; selection: () => string }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [address, setAddress] = useState('');
  const box = useRef<HTMLSpanElement>(null);
  useDismiss(open, box, () => setOpen(false), () => setOpen(false));
  const usable = usableLink(address);
  const insert = () => {
    if (!usable) return;
    onInsert(markdownLink(text, usable));
    setOpen(false);
  };
  return (
    <span className={styles.row2} ref={box}>
      <Tooltip content="Insert a link">
        <button type="button" className={buttonClass} aria-label="Insert a link" aria-haspopup="dialog" aria-expanded={open} data-testid="compose-link"
          onClick={() => {
            setText(selection());
            setAddress('');
            setOpen((o) => !o);
          }}>
          <Icon name="link" size={16} />
        </button>
      </Tooltip>
      {open ? (
        // The dialog holds the form: a form of its own is a form landmark, which a dialog role would hide.
        <div role="dialog" aria-label="Insert a link" data-testid="compose-link-panel" className={`${panel.panel} ${styles.composeLinkPanel}`}>
        <form className={styles.linkForm}
          onSubmit={(e) => {
            e.preventDefault();
            insert();
          }}>
          <label className={styles.strong}>Text to show
            <input data-testid="compose-link-text" value={text} onChange={(e) => setText(e.target.value)} placeholder="Optional. The address shows if left blank." className={`${panel.input} ${styles.composeLinkText}`} />
          </label>
          <label className={styles.strong}>Web address
            <input data-testid="compose-link-url" autoFocus value={address} onChange={(e) => setAddress(e.target.value)} placeholder="https://example.com" className={`${panel.input} ${styles.composeLinkText}`} />
          </label>
          {address.trim() && !usable ? <div className={styles.box}>Use a web address (https://…) or an email address.</div> : null}
          <div className={styles.row}>
            <Button variant="secondary" onClick={() => setOpen(false)}>Cancel</Button>
            <Button type="submit" disabled={!usable} data-testid="compose-link-insert">Insert</Button>
          </div>
        </form>
        </div>
      ) : null}
    </span>
  );
}
