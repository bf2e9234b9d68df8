// The round check box that stands in for a row's avatar.
import { useState } from 'react';
import { Icon } from '../ui';
import { textOnColour } from '../shared/textOnColour';

const palette = ['#1795cf', '#6d4ff0', '#12924a', '#c2690a', '#5e6ad2', '#0891b2', '#d4342a', '#ff9900'];

export function avatarColour(key: string): string {
  let h = 0;
  for (const ch of key.toLowerCase()) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
  return palette[h % 8];
}

export function avatarInitials(name: string, address: string): string {
  const text = name.trim() || address.split('@')[0] || '?';
  const words = text.split(/\s+/).filter(Boolean);
  if (words.length >= 2) return (words[0][0] + words[1][0]).toUpperCase();
  const capitals = text.match(/\p{Lu}/gu);
  if (capitals && capitals.length >= 2) return (capitals[0] + capitals[1]).toUpperCase();
  return (text[0] ?? '?').toUpperCase();
}

export function SelectionAvatar({ name, address, color, size, checked, onToggle }: { name: string; address: string; color?: string | null; size: number; checked: boolean; onToggle: () => void }) {
  const [hover, setHover] = useState(false);
  // The sender's colour comes from the service (or the palette): its initials are white where white
  // reads on it, otherwise black.
  const fill = color || avatarColour(address || name);
  const base = { width: size, height: size, borderRadius: '50%', flex: 'none', display: 'inline-flex', alignItems: 'center', justifyContent: 'center', border: 'none', padding: 0, cursor: 'pointer' } as const;
  const look = checked
    ? { background: 'var(--c-accent)', color: '#fff' }
    : hover
      ? { background: 'transparent', boxShadow: 'inset 0 0 0 2px var(--c-border)' }
      : { background: fill, color: textOnColour(fill), fontSize: Math.round(size * 0.36), fontWeight: 700 };
  return (
    // A mark for the mouse only: the row itself is the one Tab stop and says
    // whether it is ticked (aria-checked), and Space or "x" on it ticks it, so
    // no second control sits inside the row.
    <span aria-hidden="true" data-testid="row-check" data-checked={checked ? '' : undefined}
      onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}
      onClick={(e) => {
        e.stopPropagation();
        onToggle();
      }}
      style={{ ...base, ...look }}>
      {checked ? <Icon name="check" size={Math.round(size * 0.5)} /> : hover ? null : avatarInitials(name, address)}
    </span>
  );
}
