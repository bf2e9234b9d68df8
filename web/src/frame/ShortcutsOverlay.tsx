// The list of keyboard shortcuts, grouped as the key handler knows them.
import { Fragment } from 'react';
import { AnimatedDialog } from '../ui';
import { groups, keyLabel, overlayOnly, shortcuts } from './shortcuts';
import styles from './ShortcutsOverlay.module.css';

function Combo({ keys }: { keys: string[] }) {
  return (
    <>
      {keys.map((k, i) => (
        <Fragment key={i}>
          {i > 0 ? <span className={styles.then}>then</span> : null}
          <kbd className={styles.k}>{k}</kbd>
        </Fragment>
      ))}
    </>
  );
}

export function ShortcutsOverlay({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <AnimatedDialog open={open} onClose={onClose} title="Keyboard shortcuts" width={620}>
      <div className={styles.grid} data-testid="shortcuts-overlay">
        {groups.map((group) => (
          <section key={group} aria-label={group}>
            <div className={styles.groupTitle}>{group}</div>
            <dl className={styles.spaced}>
              {shortcuts.filter((s) => s.group === group).map((s) => (
                <div className={styles.shortcutRow} key={s.action} data-testid="shortcut-row">
                  <dt className={styles.dt}><Combo keys={s.prefix ? [s.prefix.toUpperCase(), keyLabel(s.key)] : [keyLabel(s.key)]} /></dt>
                  <dd className={styles.label}>{s.label}</dd>
                </div>
              ))}
              {overlayOnly.filter((s) => s.group === group).map((s) => (
                <div className={styles.shortcutRow} key={s.label} data-testid="shortcut-row">
                  <dt className={styles.dt}>
                    {s.keys.map((combo, i) => (
                      <Fragment key={i}>{i > 0 ? <span className={styles.or}>/</span> : null}<Combo keys={combo} /></Fragment>
                    ))}
                  </dt>
                  <dd className={styles.spaced}>{s.label}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
      <p className={styles.muted}>
        Letter shortcuts work anywhere in the mailbox except while you are typing. Press <kbd className={styles.k}>Esc</kbd> to close this list.
      </p>
    </AnimatedDialog>
  );
}
