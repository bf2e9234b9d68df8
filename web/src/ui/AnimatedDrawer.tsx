// The drawer that slides in from the right edge and back out when closed.
import { useRef } from 'react';
import { Drawer, type DrawerProps } from './Drawer';
import styles from './slide.module.css';
import { useSlide } from './useSlide';

export function AnimatedDrawer(props: DrawerProps) {
  const panel = useRef<HTMLDivElement>(null);
  const slide = useSlide(props, () => panel.current, () => panel.current?.offsetWidth ?? 0);
  if (!slide.shown && !props.open) return null;
  return (
    <div className={`ov-win ${styles.window}`}>
      <Drawer {...slide.props} open={slide.shown || props.open} panelRef={panel} />
    </div>
  );
}
