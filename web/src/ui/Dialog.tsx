// A modal dialog over a dimmed page, with a focus trap; a click outside closes it.
import { useId, useRef, type CSSProperties, type ReactNode, type RefObject } from 'react';
import styles from './Dialog.module.css';
import { useFocusTrap } from './focusTrap';
import { IconButton } from './IconButton';
import { useOverflows } from './useOverflows';

export interface DialogProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  width?: number;
  bodyStyle?: CSSProperties;
  initialFocus?: RefObject<HTMLElement | null>;
  testId?: string;
  boxRef?: RefObject<HTMLDivElement | null>;
}

export function Dialog({ open, onClose, title, children, width = 480, bodyStyle, initialFocus, testId, boxRef }: DialogProps) {
  const own = useRef<HTMLDivElement>(null);
  const box = boxRef ?? own;
  useFocusTrap(box, open, onClose, initialFocus);
  const body = useRef<HTMLDivElement>(null);
  const scrolls = useOverflows(body, open);
  const titleId = useId();
  if (!open) return null;
  return (
    <div className={styles.backdrop} onClick={onClose} data-ov-backdrop="">
      <div ref={box} role="dialog" aria-modal="true" aria-label={typeof title === 'string' ? title : undefined} tabIndex={-1} data-testid={testId}
        onClick={(e) => e.stopPropagation()} className={styles.box} style={{ width: Math.round(width * 1.3) }}>
        <div className={styles.head}>
          <div className={styles.title} id={titleId}>{title}</div>
          <IconButton icon="close" title="Close dialog" onClick={onClose} />
        </div>
        {/* A body long enough to scroll is a Tab stop, named by the dialog's title as a region so a screen reader says what it is. */}
        <div ref={body} className={styles.body} style={bodyStyle} tabIndex={scrolls ? 0 : undefined} role={scrolls ? 'region' : undefined}
          aria-labelledby={scrolls ? titleId : undefined} data-testid={testId ? `${testId}-body` : undefined}>
          {children}
        </div>
      </div>
    </div>
  );
}
