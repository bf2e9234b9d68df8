// The flash banner, the pane resize handle and the narrow-window hook.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { translate } from '../catalog/catalog';
import { IconButton } from './basics';
import { Icon } from './icons';
import { paneLimits, paneWidths, usePaneWidth, type PaneName } from './paneWidths';

export function Flash({ text, onDismiss, action }: { text: string; onDismiss: () => void; action?: { label: string; run: () => void } }) {
  const error = text.startsWith('!');
  return (
    <div role={error ? 'alert' : 'status'} className="ov-flash-in" data-testid="flash"
      style={{ margin: '16px 32px 0', borderRadius: 10, padding: '8px 8px 8px 14px', display: 'flex', alignItems: 'center', gap: 10, fontSize: 13,
        background: `var(${error ? '--c-error-soft' : '--c-success-soft'})` }}>
      <Icon name={error ? 'close' : 'check'} size={15} style={{ color: `var(${error ? '--c-alert-fg' : '--c-success'})` }} />
      <span className="ov-selectable" style={{ flex: 1 }}>{error ? text.slice(1) : text}</span>
      {action ? (
        <button type="button" onClick={action.run} style={{ background: 'none', border: 'none', color: 'var(--c-accent)', fontWeight: 650, cursor: 'pointer', padding: '4px 6px' }}>
          {action.label}
        </button>
      ) : null}
      <IconButton icon="close" title={translate('action.dismiss')} onClick={onDismiss} size={14} box={28} />
    </div>
  );
}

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
    <div role="separator" aria-orientation="vertical" tabIndex={0} className="ov-resize-handle" data-dragging={dragging ? '' : undefined}
      aria-label={translate(pane === 'rail' ? 'panes.resizeRail' : 'panes.resizeList')} title={translate('panes.resizeHint')}
      aria-valuenow={width} aria-valuemin={min} aria-valuemax={max}
      style={{ position: 'absolute', top: 0, bottom: 0, right: 0, width: 6, zIndex: 5, cursor: 'col-resize' }}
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

export function useIsNarrow(): boolean {
  const query = '(max-width: 760px)';
  const [narrow, setNarrow] = useState(() => window.matchMedia(query).matches);
  useEffect(() => {
    const list = window.matchMedia(query);
    const onChange = () => setNarrow(list.matches);
    list.addEventListener('change', onChange);
    return () => list.removeEventListener('change', onChange);
  }, []);
  return narrow;
}
