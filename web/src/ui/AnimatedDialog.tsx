// The dialog that slides in from the right and back out when closed.
import { useRef } from 'react';
import { Dialog, type DialogProps } from './Dialog';
import styles from './slide.module.css';
import { useSlide } from './useSlide';

export function AnimatedDialog(props: DialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const slide = useSlide(props, () => box.current, () => window.innerWidth);
  if (!slide.shown && !props.open) return null;
  return (
    <div className={`ov-win ${styles.window}`}>
      <Dialog {...slide.props} open={slide.shown || props.open} boxRef={box} />
    </div>
  );
}
