// The list of keyboard shortcuts, grouped as the key handler knows them.
import { Fragment } from 'react';
import { AnimatedDialog } from '../ui';
import { groups, keyLabel, overlayOnly, shortcuts } from './shortcuts';

const kbd = { fontFamily: 'var(--font-mono)', fontSize: 11, minWidth: 20, borderRadius: 4, background: 'var(--c-inset)', border: '1px solid var(--c-border)', padding: '1px 5px', display: 'inline-block', textAlign: 'center' } as const;

function Combo({ keys }: { keys: string[] }) {
  return (
    <>
      {keys.map((k, i) => (
        <Fragment key={i}>
          {i > 0 ? <span style={{ fontSize: 11.5, color: 'var(--c-fg-2)', margin: '0 4px' }}>then</span> : null}
          <kbd style={kbd}>{k}</kbd>
        </Fragment>
      ))}
    </>
  );
}

export function ShortcutsOverlay({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <AnimatedDialog open={open} onClose={onClose} title="Keyboard shortcuts" width={620}>
      <div data-testid="shortcuts-overlay" style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(250px, 1fr))', rowGap: 18, columnGap: 28 }}>
        {groups.map((group) => (
          <section key={group} aria-label={group}>
            <div style={{ fontSize: 10.5, fontWeight: 700, textTransform: 'uppercase', letterSpacing: '.05em', color: 'var(--c-fg-2)', marginBottom: 6 }}>{group}</div>
            <dl style={{ margin: 0 }}>
              {shortcuts.filter((s) => s.group === group).map((s) => (
                <div key={s.action} data-testid="shortcut-row" style={{ display: 'flex', gap: 10, padding: '5px 0', borderBottom: '1px solid var(--c-border-soft)', fontSize: 13 }}>
                  <dt style={{ minWidth: 90 }}><Combo keys={s.prefix ? [s.prefix.toUpperCase(), keyLabel(s.key)] : [keyLabel(s.key)]} /></dt>
                  <dd style={{ margin: 0, color: 'var(--c-fg)' }}>{s.label}</dd>
                </div>
              ))}
              {overlayOnly.filter((s) => s.group === group).map((s) => (
                <div key={s.label} data-testid="shortcut-row" style={{ display: 'flex', gap: 10, padding: '5px 0', borderBottom: '1px solid var(--c-border-soft)', fontSize: 13 }}>
                  <dt style={{ minWidth: 90 }}>
                    {s.keys.map((combo, i) => (
                      <Fragment key={i}>{i > 0 ? <span style={{ color: 'var(--c-fg-2)', margin: '0 4px' }}>/</span> : null}<Combo keys={combo} /></Fragment>
                    ))}
                  </dt>
                  <dd style={{ margin: 0 }}>{s.label}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
      <p style={{ fontSize: 12.5, color: 'var(--c-fg-2)', marginBottom: 0 }}>
        Letter shortcuts work anywhere in the mailbox except while you are typing. Press <kbd style={kbd}>Esc</kbd> to close this list.
      </p>
    </AnimatedDialog>
  );
}
