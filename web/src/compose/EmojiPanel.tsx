// The grid of emoji the toolbar inserts at the cursor.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../ui';
import { useDismiss } from '../ui/DateTimeMenu';
import { emoji } from './text';
import panel from './panel.module.css';
import styles from './EmojiPanel.module.css';

export function EmojiPanel({ buttonClass, onInsert }: { buttonClass: string; onInsert: (text: string) => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLSpanElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  // The open panel takes the keyboard on its first emoji; Escape gives it back to the button.
  useEffect(() => {
    if (open) grid.current?.querySelector<HTMLElement>('button')?.focus();
  }, [open]);
  useDismiss(open, box, () => setOpen(false), () => {
    setOpen(false);
    trigger.current?.focus();
  });
  return (
    <span className={styles.row} ref={box}>
      <button ref={trigger} type="button" className={buttonClass} aria-label="Insert an emoji" aria-expanded={open} title="Insert an emoji" data-testid="compose-emoji" onClick={() => setOpen((o) => !o)}>
        <Icon name="smile" size={16} />
      </button>
      {open ? (
        <div ref={grid} role="dialog" aria-label="Emoji" data-testid="compose-emoji-panel" className={`${panel.panel} ${styles.composeEmojiPanel}`}>
          {emoji.map((e) => (
            <button key={e} type="button" aria-label={`Insert ${e}`} data-testid="compose-emoji-option" onClick={() => onInsert(e)}
               className={`ornevo-menu-item ${styles.composeEmojiOption}`}>
              {e}
            </button>
          ))}
        </div>
      ) : null}
    </span>
  );
}
