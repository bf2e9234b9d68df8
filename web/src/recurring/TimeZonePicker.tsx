// A searchable combo box over the platform's time-zone names.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { translate } from '../catalog/catalog';
import { matchZones, zoneLabel, zoneList } from './timezones';
import styles from './TimeZonePicker.module.css';

export function TimeZonePicker({ value, onChange, labelledBy }: { value: string; onChange: (zone: string) => void; labelledBy?: string }) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [highlight, setHighlight] = useState(0);
  const closer = useRef<number | undefined>(undefined);
  const listRef = useRef<HTMLUListElement>(null);
  const matches = useMemo(() => matchZones(zoneList(), search), [search]);

  useEffect(() => () => window.clearTimeout(closer.current), []);
  useEffect(() => {
    if (open) listRef.current?.querySelector(`[data-index="${highlight}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [open, highlight]);

  const choose = (zone: string) => {
    onChange(zone);
    setOpen(false);
    setSearch('');
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      if (!open) setOpen(true);
      setHighlight((h) => Math.min(h + 1, Math.max(0, matches.length - 1)));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    } else if (e.key === 'Enter' && open) {
      e.preventDefault();
      if (matches[highlight]) choose(matches[highlight]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setOpen(false);
      setSearch('');
    }
  };

  return (
    <div className={styles.box}>
      <input id="rec-tz" data-testid="rec-tz" role="combobox" aria-expanded={open} aria-controls="rec-tz-list" aria-autocomplete="list"
        aria-labelledby={labelledBy} aria-activedescendant={open && matches[highlight] ? `rec-tz-${highlight}` : undefined}
        className={styles.input} autoComplete="off" spellCheck={false}
        value={open ? search : zoneLabel(value)}
        placeholder={open ? zoneLabel(value) : value ? undefined : translate('recurring.desktop.tzSearch')}
        onFocus={() => {
          window.clearTimeout(closer.current);
          setOpen(true);
          setHighlight(0);
        }}
        onBlur={() => {
          closer.current = window.setTimeout(() => setOpen(false), 120);
        }}
        onChange={(e) => {
          setSearch(e.target.value);
          setOpen(true);
          setHighlight(0);
        }}
        onKeyDown={onKey} />
      {open ? (
        <ul id="rec-tz-list" data-testid="rec-tz-list" role="listbox" className={styles.list} ref={listRef}>
          {matches.length === 0 ? <li className={styles.none} role="presentation">—</li> : null}
          {matches.map((zone, i) => (
            <li key={zone} id={`rec-tz-${i}`} data-index={i} role="option" aria-selected={i === highlight}
              className={`${styles.option} ${zone === value ? styles.current : ''}`}
              onMouseDown={(e) => e.preventDefault()} onMouseEnter={() => setHighlight(i)} onClick={() => choose(zone)}>
              {zoneLabel(zone)}
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
