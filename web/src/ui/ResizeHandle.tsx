// The separator on a pane's right edge that drags, steps (arrow keys) and resets (double click) its width.
import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { translate } from '../catalog/catalog';
import { paneLimits, paneWidths, usePaneWidth, type PaneName } from './paneWidths';
import styles from './ResizeHandle.module.css';

export function ResizeHandle({ pane }: { pane: PaneName }) {
  const width = usePaneWidth(pane);
  const drag = useRef<{ x: number; width: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const { min, max } = paneLimits[pane];
  const set = (w: number) => paneWidths.getState().setWidth(pane, w);
  const onKey = (e: KeyboardEvent) => {
    const step = e.shiftKey ? 48 : 16;
    const moves: Record<string, () => void> = {
      ArrowLeft: () => set(width - step),
      ArrowRight: () => set(width + step),
      Home: () => set(min),
      End: () => set(max),
    };
    const move = moves[e.key];
    if (!move) return;
    e.preventDefault();
    e.stopPropagation();
    move();
  };
  return (
    <div role="separator" aria-orientation="vertical" tabIndex={0} className={`ov-resize-handle ${styles.handle}`} data-dragging={dragging ? '' : undefined}
      aria-label={translate(pane === 'rail' ? 'panes.resizeRail' : 'panes.resizeList')} title={translate('panes.resizeHint')}
      aria-valuenow={width} aria-valuemin={min} aria-valuemax={max}
      onPointerDown={(e: PointerEvent<HTMLDivElement>) => {
        if (e.button !== 0) return;
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current = { x: e.clientX, width };
        setDragging(true);
      }}
      onPointerMove={(e) => drag.current && set(drag.current.width + e.clientX - drag.current.x)}
      onPointerUp={() => {
        drag.current = null;
        setDragging(false);
      }}
      onPointerCancel={() => {
        drag.current = null;
        setDragging(false);
      }}
      onDoubleClick={() => paneWidths.getState().reset(pane)}
      onKeyDown={onKey}
    />
  );
}
