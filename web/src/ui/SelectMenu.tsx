// The page-wide replacement for the menus of native single-choice selects: a
// press on such a select opens this menu instead, and a choice is written back
// through the native value setter with an ordinary "change" event.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import styles from './SelectMenu.module.css';

export interface MenuOption {
  label: string;
  value: string;
  disabled: boolean;
  group: string | null;
}

/** The next enabled option from `from` in `step` direction, wrapping; `from` itself when no other is enabled. */
export function nextEnabled(options: MenuOption[], from: number, step: 1 | -1): number {
  for (let i = 1; i <= options.length; i++) {
    const at = (from + step * i + options.length * 2) % options.length;
    if (!options[at].disabled) return at === from && i < options.length ? from : at;
  }
  return from;
}

function readOptions(select: HTMLSelectElement): MenuOption[] {
  return [...select.options].map((o) => ({
    label: o.label || o.text,
    value: o.value,
    disabled: o.disabled || (o.parentElement instanceof HTMLOptGroupElement && o.parentElement.disabled),
    group: o.parentElement instanceof HTMLOptGroupElement ? o.parentElement.label : null,
  }));
}

function eligible(target: EventTarget | null): HTMLSelectElement | null {
  if (!(target instanceof HTMLSelectElement)) return null;
  if (target.disabled || target.multiple || target.size > 1) return null;
  return target;
}

function choose(select: HTMLSelectElement, value: string) {
  if (select.value === value) return;
  const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')?.set;
  setter?.call(select, value);
  select.dispatchEvent(new Event('change', { bubbles: true }));
}

interface OpenMenu {
  select: HTMLSelectElement;
  options: MenuOption[];
}

export function SelectMenu() {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [box, setBox] = useState<{ left: number; top?: number; bottom?: number; width: number; maxHeight: number } | null>(null);
  const layer = useRef<HTMLDivElement>(null);
  const menuRef = useRef(menu);
  menuRef.current = menu;

  useEffect(() => {
    const open = (select: HTMLSelectElement) => {
      const options = readOptions(select);
      if (options.length === 0) return;
      select.focus();
      const chosen = select.selectedIndex >= 0 ? select.selectedIndex : 0;
      setHighlight(chosen);
      setMenu({ select, options });
    };
    const onDown = (e: MouseEvent) => {
      const current = menuRef.current;
      if (current && layer.current?.contains(e.target as Node)) return;
      if (current && e.target === current.select) {
        e.preventDefault();
        setMenu(null);
        return;
      }
      if (current) setMenu(null);
      const select = e.button === 0 ? eligible(e.target) : null;
      if (!select) return;
      e.preventDefault();
      open(select);
    };
    const onKey = (e: KeyboardEvent) => {
      if (menuRef.current) return;
      if (e.key !== ' ' && e.key !== 'Enter') return;
      const select = eligible(e.target);
      if (!select) return;
      e.preventDefault();
      open(select);
    };
    const onResize = () => setMenu(null);
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', onResize);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey, true);
      window.removeEventListener('resize', onResize);
    };
  }, []);

  useLayoutEffect(() => {
    if (!menu) return;
    const r = menu.select.getBoundingClientRect();
    const width = Math.min(440, Math.max(200, r.width));
    const left = Math.max(0, Math.min(r.left, window.innerWidth - width - 8));
    const below = window.innerHeight - r.bottom;
    const above = r.top;
    if (below < 180 && above > below) setBox({ left, width, bottom: window.innerHeight - r.top + 4, maxHeight: Math.max(120, above - 12) });
    else setBox({ left, width, top: r.bottom + 4, maxHeight: Math.max(120, below - 12) });
  }, [menu]);

  useEffect(() => {
    if (!menu) return;
    const onKey = (e: KeyboardEvent) => {
      const handled = ['Escape', 'Enter', ' ', 'ArrowDown', 'ArrowUp', 'Tab'];
      if (!handled.includes(e.key)) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.key === 'Escape' || e.key === 'Tab') setMenu(null);
      else if (e.key === 'ArrowDown') setHighlight((h) => nextEnabled(menu.options, h, 1));
      else if (e.key === 'ArrowUp') setHighlight((h) => nextEnabled(menu.options, h, -1));
      else {
        setHighlight((h) => {
          const option = menu.options[h];
          if (option && !option.disabled) {
            choose(menu.select, option.value);
            setMenu(null);
          }
          return h;
        });
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [menu]);

  if (!menu) return null;
  const name = menu.select.getAttribute('aria-label') ?? (menu.select.labels?.[0]?.textContent || undefined);
  let lastGroup: string | null = null;
  return createPortal(
    <div ref={layer} role="listbox" aria-label={name} data-testid="select-menu"
      className={styles.menu} style={{ left: box?.left ?? -9999, top: box?.top, bottom: box?.bottom, width: box?.width, maxHeight: box?.maxHeight }}>
      {menu.options.map((o, i) => {
        const heading = o.group !== lastGroup && o.group ? o.group : null;
        lastGroup = o.group;
        const selected = i === menu.select.selectedIndex;
        return (
          <div key={`${i}-${o.value}`}>
            {heading ? <div className={styles.heading}>{heading}</div> : null}
            <div role="option" aria-selected={selected} aria-disabled={o.disabled || undefined}
              onMouseEnter={() => setHighlight(i)}
              onClick={() => {
                if (o.disabled) return;
                choose(menu.select, o.value);
                setMenu(null);
              }}
              className={styles.option} data-highlight={i === highlight ? '' : undefined}>
              {o.label}
            </div>
          </div>
        );
      })}
    </div>,
    document.body,
  );
}
