// An element that slides in from the right when opened and keeps its last children while sliding out.
import { useRef, type ReactNode, type RefObject } from 'react';
import { useSlide } from './useSlide';

/** An element that slides in from the right when opened and keeps its last children while sliding out. */
export function AnimatedBox({ open, boxRef, children, ...rest }: { open: boolean; boxRef?: RefObject<HTMLDivElement | null>; children?: ReactNode } & React.HTMLAttributes<HTMLDivElement>) {
  const own = useRef<HTMLDivElement>(null);
  const ref = boxRef ?? own;
  const slide = useSlide({ open, children }, () => ref.current, () => ref.current?.offsetWidth ?? 0);
  if (!slide.shown && !open) return null;
  return (
    <div ref={ref} {...rest}>
      {slide.props.children}
    </div>
  );
}
