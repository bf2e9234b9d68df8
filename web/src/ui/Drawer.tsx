// A panel at the right edge over a dimmed page; a click outside closes it.
import { useId, useRef, type CSSProperties, type ReactNode, type RefObject } from 'react';
import { useOverflows } from './useOverflows';
import styles from './Drawer.module.css';
import { IconButton } from './IconButton';

export interface DrawerProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  width?: number;
  bodyStyle?: CSSProperties;
  panelRef?: RefObject<HTMLDivElement | null>;
}

export function Drawer({ open, onClose, title, children, width = 460, bodyStyle, panelRef }: DrawerProps) {
  const body = useRef<HTMLDivElement>(null);
  // A long drawer scrolls by keyboard too: WebKitGTK gives a scrolling box no Tab stop of its own.
  const scrolls = useOverflows(body, open);
  const titleId = useId();
  if (!open) return null;
  return (
    <>
      <div className={styles.backdrop} onClick={onClose} data-ov-backdrop="" />
      <div ref={panelRef} role="dialog" aria-label={typeof title === 'string' ? title : undefined} className={styles.panel} style={{ width: Math.round(width * 1.4) }}>
        <div className={styles.head}>
          <div className={styles.title} id={titleId}>{title}</div>
          <IconButton icon="close" title="Close drawer" onClick={onClose} />
        </div>
        {/* Named by the drawer's title as a region while it is a Tab stop. */}
        <div ref={body} className={styles.body} style={bodyStyle} tabIndex={scrolls ? 0 : undefined} role={scrolls ? 'region' : undefined}
          aria-labelledby={scrolls ? titleId : undefined}>{children}</div>
      </div>
    </>
  );
}
