// A panel at the right edge over a dimmed page; a click outside closes it.
import type { CSSProperties, ReactNode, RefObject } from 'react';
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
  if (!open) return null;
  return (
    <>
      <div className={styles.backdrop} onClick={onClose} data-ov-backdrop="" />
      <div ref={panelRef} role="dialog" aria-label={typeof title === 'string' ? title : undefined} className={styles.panel} style={{ width: Math.round(width * 1.4) }}>
        <div className={styles.head}>
          <div className={styles.title}>{title}</div>
          <IconButton icon="close" title="Close drawer" onClick={onClose} />
        </div>
        <div className={styles.body} style={bodyStyle}>{children}</div>
      </div>
    </>
  );
}
