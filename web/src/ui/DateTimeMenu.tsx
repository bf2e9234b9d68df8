// `DateTimeMenu`: the fixed time choices and a free date-and-time picker, shared
// by send later and snooze.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { translate } from '../catalog/catalog';
import { Button } from './Button';
import { cx } from './cx';
import { formatWhen, localDateTimeValue, parseLocalDateTime, tomorrowMorning, type TimeChoice } from './times';
import { popoverSpot } from './popoverSpot';
import styles from './DateTimeMenu.module.css';

export interface DateTimeMenuProps {
  label: string;
  choices: TimeChoice[];
  confirmLabel: string;
  onPick: (at: number) => void;
  trigger: (toggle: () => void, open: boolean) => ReactNode;
  side?: 'right' | 'left';
  placement?: 'below' | 'above';
}

/** Closes a popover on a press outside it (and outside `layer`, a popover drawn elsewhere) and on Escape (caught before other handlers). */
export function useDismiss(open: boolean, box: React.RefObject<HTMLElement | null>, onOutside: () => void, onEscape: () => void,
  layer?: React.RefObject<HTMLElement | null>) {
  useEffect(() => {
    if (!open) return;
    const press = (e: MouseEvent) => {
      if (layer?.current?.contains(e.target as Node)) return;
      if (box.current && !box.current.contains(e.target as Node)) onOutside();
    };
    const key = (e: globalThis.KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      onEscape();
    };
    document.addEventListener('mousedown', press);
    window.addEventListener('keydown', key, true);
    return () => {
      document.removeEventListener('mousedown', press);
      window.removeEventListener('keydown', key, true);
    };
  }, [open, box, onOutside, onEscape, layer]);
}

export function DateTimeMenu({ label, choices, confirmLabel, onPick, trigger, side = 'right', placement = 'below' }: DateTimeMenuProps) {
  const [open, setOpen] = useState(false);
  const [custom, setCustom] = useState(false);
  const [value, setValue] = useState(() => localDateTimeValue(tomorrowMorning()));
  const box = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  // Where focus was when the menu opened (its button): Escape gives it back there.
  const opener = useRef<HTMLElement | null>(null);
  const close = () => setOpen(false);
  useDismiss(open, box, close, () => {
    setOpen(false);
    setCustom(false);
    opener.current?.focus();
  }, menu);

  // Drawn over the whole window (a pane's edge would cut it), placed beside
  // its button and kept inside the window.
  const [spot, setSpot] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    if (!open) {
      setSpot(null);
      return;
    }
    const place = () => {
      const anchor = box.current?.getBoundingClientRect();
      const layer = menu.current?.getBoundingClientRect();
      if (!anchor || !layer) return;
      setSpot(popoverSpot(anchor, layer, { width: window.innerWidth, height: window.innerHeight }, side, placement));
    };
    place();
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [open, custom, side, placement]);

  // The first item takes focus once the menu is placed: until then it is
  // hidden, and a hidden item cannot take focus.
  const placed = spot !== null;
  useEffect(() => {
    if (!open || !placed) return;
    const first = menu.current?.querySelector<HTMLElement>(custom ? 'input' : '[role="menuitem"]');
    first?.focus();
  }, [open, custom, placed]);

  const toggle = () => {
    if (!open) {
      setValue(localDateTimeValue(tomorrowMorning()));
      // A click leaves some buttons unfocused (WebKit): then the menu's own button.
      const active = document.activeElement;
      opener.current = active instanceof HTMLElement && box.current?.contains(active) ? active : box.current?.querySelector<HTMLElement>('button') ?? null;
    }
    setOpen((o) => !o);
  };
  const pick = (at: number) => {
    setOpen(false);
    setCustom(false);
    onPick(at);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    if (items.length === 0) return;
    e.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    items[(at + step + items.length) % items.length].focus();
  };

  const at = parseLocalDateTime(value);
  const valid = at !== null && at - Date.now() > 60_000;
  const position: React.CSSProperties = {
    position: 'fixed', zIndex: 60, minWidth: 320, maxWidth: 'calc(100vw - 16px)', left: spot?.left ?? 0, top: spot?.top ?? 0,
    visibility: spot ? 'visible' : 'hidden',
    background: 'var(--c-panel)', border: '1px solid var(--c-border)', borderRadius: 10, boxShadow: '0 12px 32px rgba(0,0,0,.18)', padding: 6,
  };
  return (
    <div className={styles.box} ref={box}>
      {trigger(toggle, open)}
      {open ? createPortal(
        // Drawn at the end of the page, over everything: a named region of its own keeps it inside a landmark.
        <div role="region" aria-label={label}>
        <div ref={menu} role="menu" aria-label={label} style={position} onKeyDown={onKeyDown} data-testid="datetime-menu">
          {custom ? (
            <form className={styles.form}
              onSubmit={(e) => {
                e.preventDefault();
                if (valid && at !== null) pick(at);
              }}>
              <label className={styles.pickTimeLabel}>
                {translate('later.pickTimeLabel')}
                <input type="datetime-local" className={`ornevo-input ${styles.datetimeInput}`} value={value} min={localDateTimeValue(Date.now() + 60_000)}
                  onChange={(e) => setValue(e.target.value)} data-testid="datetime-input" />
              </label>
              {at !== null ? (
                <div className={cx(styles.box2, valid ? styles.whenValid : styles.whenInvalid)}>{valid ? formatWhen(at) : translate('later.pickFuture')}</div>
              ) : null}
              <div className={styles.box3}>
                <Button variant="secondary" onClick={() => setCustom(false)}>{translate('action.back')}</Button>
                <Button type="submit" disabled={!valid} data-testid="datetime-confirm">{confirmLabel}</Button>
              </div>
            </form>
          ) : (
            <>
              {choices.map((c) => (
                <button key={c.label} type="button" role="menuitem" className={`ornevo-menu-item ${styles.datetimeChoice}`} onClick={() => pick(c.at)} data-testid="datetime-choice">
                  <strong className={styles.strong}>{c.label}</strong>
                  <span className={styles.text}>{formatWhen(c.at)}</span>
                </button>
              ))}
              <div className={styles.box4} />
              <button type="button" role="menuitem" className={`ornevo-menu-item ${styles.datetimePick}`} onClick={() => setCustom(true)} data-testid="datetime-pick">
                {translate('later.pickTime')}
              </button>
            </>
          )}
        </div>
        </div>,
        document.body,
      ) : null}
    </div>
  );
}
