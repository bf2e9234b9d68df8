// Labels, containers and buttons that every screen is built from.
import { useId, type ButtonHTMLAttributes, type CSSProperties, type ReactNode } from 'react';
import { Icon } from './icons';
import { initials } from './format';
import styles from './primitives.module.css';

const badgeColours: Record<string, [string, string]> = {
  green: ['--c-success-soft', '--c-success'],
  blue: ['--c-accent-soft', '--c-accent'],
  amber: ['--c-warning-soft', '--c-warning'],
  red: ['--c-error-soft', '--c-error'],
  purple: ['--c-purple-soft', '--c-purple'],
  gray: ['--c-inset', '--c-fg-2'],
};

export function Badge({ kind = 'gray', children, style }: { kind?: string; children: ReactNode; style?: CSSProperties }) {
  const [bg, fg] = badgeColours[kind] ?? badgeColours.gray;
  return (
    <span style={{ borderRadius: 999, padding: '3px 9px', fontSize: 11, fontWeight: 600, whiteSpace: 'nowrap', background: `var(${bg})`, color: `var(${fg})`, ...style }}>
      {children}
    </span>
  );
}

export function Panel({ children, style, className }: { children: ReactNode; style?: CSSProperties; className?: string }) {
  return (
    <div className={className} style={{ border: '1px solid var(--c-border)', borderRadius: 12, background: 'var(--c-panel)', ...style }}>
      {children}
    </div>
  );
}

export function PageHeader({ title, subtitle, actions, marginBottom = 22 }: { title: ReactNode; subtitle?: ReactNode; actions?: ReactNode; marginBottom?: number }) {
  return (
    <div style={{ display: 'flex', alignItems: 'flex-end', gap: 16, marginBottom }}>
      <div style={{ flex: 1, minWidth: 0 }}>
        <h1 className="font-display" style={{ fontSize: 24, fontWeight: 700, margin: 0 }}>{title}</h1>
        {subtitle ? <div style={{ fontSize: 13.5, color: 'var(--c-fg-2)', marginTop: 4 }}>{subtitle}</div> : null}
      </div>
      {actions}
    </div>
  );
}

export function Avatar({ name, color, size = 36 }: { name: string; color?: string | null; size?: number }) {
  return (
    <span aria-hidden="true" style={{ width: size, height: size, borderRadius: '50%', background: color || 'var(--c-fg-3)', color: '#fff', display: 'inline-flex',
      alignItems: 'center', justifyContent: 'center', fontSize: Math.round(size * 0.36), fontWeight: 700, flex: 'none' }}>
      {initials(name)}
    </span>
  );
}

export function Tag({ name, color }: { name: string; color?: string | null }) {
  return (
    <span style={{ borderRadius: 5, fontSize: 10.5, fontWeight: 600, padding: '1px 6px', background: color ? `${color}18` : 'var(--c-inset)', color: color || 'var(--c-fg-2)' }}>
      {name}
    </span>
  );
}

export function SectionLabel({ children }: { children: ReactNode }) {
  return (
    <div style={{ textTransform: 'uppercase', fontSize: 11, color: 'var(--c-fg-3)', letterSpacing: '.06em', margin: '18px 0 6px', fontWeight: 600 }}>
      {children}
    </div>
  );
}

export function EmptyState({ icon, title, text }: { icon: string; title: ReactNode; text?: ReactNode }) {
  return (
    <div data-testid="empty-state" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', textAlign: 'center', padding: '72px 16px', gap: 8 }}>
      <span style={{ width: 44, height: 44, borderRadius: 12, background: 'var(--c-inset)', color: 'var(--c-fg-2)', display: 'inline-flex', alignItems: 'center', justifyContent: 'center' }}>
        <Icon name={icon} size={20} />
      </span>
      <div style={{ fontSize: 14, fontWeight: 600 }}>{title}</div>
      {text ? <div style={{ fontSize: 12.5, maxWidth: 240, color: 'var(--c-fg-3)' }}>{text}</div> : null}
    </div>
  );
}

export function AppTile({ size = 30, style, title = 'Ornevo' }: { size?: number; style?: CSSProperties; title?: string }) {
  return (
    <svg role="img" aria-label={title} width={size} height={size} viewBox="0 0 64 64" style={{ flex: 'none', ...style }}>
      <defs>
        <filter id="ov-tile-shadow" x="-20%" y="-20%" width="140%" height="140%">
          <feDropShadow dx="0" dy="2" stdDeviation="2" floodColor="#0b4a6b" floodOpacity="0.35" />
        </filter>
      </defs>
      <rect width="64" height="64" rx="15" fill="var(--c-accent)" />
      <g filter="url(#ov-tile-shadow)" fill="none" stroke="#fff" strokeWidth="5.5" strokeLinecap="round" strokeLinejoin="round">
        <circle cx="32" cy="32" r="14" />
        <path d="M18 32l14 9 14-9" />
      </g>
    </svg>
  );
}

export function Wordmark({ size = 30, wordSize = 16, subtitle, style }: { size?: number; wordSize?: number; subtitle?: ReactNode; style?: CSSProperties }) {
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 10, ...style }}>
      <AppTile size={size} />
      <div>
        <div style={{ fontFamily: 'var(--font-display)', fontWeight: 700, letterSpacing: '-.02em', fontSize: wordSize, lineHeight: 1.1 }}>ornevo</div>
        {subtitle ? <div style={{ fontSize: 10.5, color: 'var(--c-fg-3)' }}>{subtitle}</div> : null}
      </div>
    </div>
  );
}

/** Attributes, style and description for a control that is disabled for a stated reason. */
export function useDisabledReason(reason?: string | null) {
  const id = useId();
  if (!reason) return null;
  return {
    attributes: { 'aria-disabled': true as const, 'aria-describedby': id, title: reason },
    style: { cursor: 'not-allowed', opacity: 0.6 } as CSSProperties,
    description: (
      <span id={id} className="ov-visually-hidden">
        {reason}
      </span>
    ),
    guard: <T,>(_handler: T) => undefined,
  };
}

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children'> {
  variant?: 'primary' | 'secondary';
  icon?: string;
  children?: ReactNode;
  disabledReason?: string | null;
  ref?: React.Ref<HTMLButtonElement>;
}

export function Button({ ref, className, variant = 'primary', icon, children, style, disabled, disabledReason, onClick, title, ...rest }: ButtonProps) {
  const reasoned = useDisabledReason(disabled ? disabledReason : null);
  const primary = variant === 'primary';
  const base: CSSProperties = {
    display: 'inline-flex', alignItems: 'center', justifyContent: 'center', gap: 7, padding: '8px 14px', borderRadius: 8, fontSize: 13,
    fontWeight: primary ? 650 : 600, border: primary ? 'none' : '1px solid var(--c-border)', color: primary ? '#fff' : 'var(--c-fg)',
    cursor: disabled ? 'default' : 'pointer', opacity: disabled ? 0.6 : 1,
  };
  const classes = [primary ? 'ornevo-btn-primary' : 'ornevo-btn-secondary', className].filter(Boolean).join(' ');
  return (
    <button
      ref={ref}
      type="button"
      {...rest}
      className={classes}
      style={{ ...base, ...(reasoned?.style ?? {}), ...style }}
      disabled={disabled && !reasoned}
      {...(reasoned?.attributes ?? {})}
      title={reasoned ? reasoned.attributes.title : title}
      onClick={reasoned ? undefined : onClick}
    >
      {icon ? <Icon name={icon} size={15} /> : null}
      {children}
      {reasoned?.description}
    </button>
  );
}

export interface IconButtonProps {
  icon: string;
  title: string;
  onClick?: (e: React.MouseEvent<HTMLButtonElement>) => void;
  bordered?: boolean;
  color?: string;
  size?: number;
  box?: number;
  disabled?: boolean;
  style?: CSSProperties;
  testId?: string;
}

export function IconButton({ icon, title, onClick, bordered = false, color, size = 16, box = 32, disabled, style, testId }: IconButtonProps) {
  return (
    <button type="button" className="ornevo-icon-btn" title={title} aria-label={title} onClick={onClick} disabled={disabled} data-testid={testId}
      style={{ width: box, height: box, borderRadius: 8, background: 'transparent', border: bordered ? '1px solid var(--c-border)' : 'none',
        color: color ?? 'var(--c-fg-2)', display: 'inline-flex', alignItems: 'center', justifyContent: 'center', padding: 0,
        opacity: disabled ? 0.45 : 1, cursor: disabled ? 'default' : 'pointer', flex: 'none', ...style }}>
      <Icon name={icon} size={size} />
    </button>
  );
}

export function Chip({ children, active = false, count, onClick, title }: { children: ReactNode; active?: boolean; count?: number; onClick?: () => void; title?: string }) {
  return (
    <button type="button" className={styles.chip} aria-pressed={active} onClick={onClick} title={title}
      style={{ border: `1px solid var(${active ? '--c-accent' : '--c-border'})`, color: `var(${active ? '--c-accent' : '--c-fg-2'})`, fontSize: 12.5,
        fontWeight: 600, borderRadius: 999, padding: '4px 10px', display: 'inline-flex', gap: 6, alignItems: 'center', cursor: 'pointer' }}>
      {children}
      {count !== undefined ? <span style={{ fontSize: 11, fontFamily: 'var(--font-mono)', color: 'var(--c-fg-3)' }}>{count}</span> : null}
    </button>
  );
}

export { styles as primitiveStyles };
