// The reading pane inside its slide, keyed by what it shows (the compose form
// or the selected message). It reads the selection itself, so opening a
// message redraws the pane and the list, not the whole window around them.
//
// A message whose answer is not in yet keeps the pane on what it showed, for
// a short while: the answer from the device lands within it, and the pane
// then slides once, straight to the message, instead of drawing an empty
// thread at the click (its slide, its layers, its paint) while the answer
// waits behind that work, and drawing the thread again when it comes. A
// slower answer (a body read from the service) shows the empty thread as before.
import { useEffect, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import type { Desk } from '../frame/desk';
import type { ListActions } from '../frame/events';
import { useApp } from '../frame/appStore';
import { SlidePane } from '../ui';
import { indexOfSelected, type DisplayRow } from './grouping';
import { messageQuery } from './messageQuery';
import { ReadingPane } from './ReadingPane';

/** How long the pane waits for a message's answer before it shows the empty thread. */
export const holdMs = 120;

const slideStyle = { flex: 1, borderLeft: '1px solid var(--c-border)' };

export function ReadingSlide({ desk, rows, total, actions }: { desk: Desk; rows: DisplayRow[]; total?: number; actions: ListActions }) {
  const mode = useApp((s) => s.mode);
  const selectedId = useApp((s) => s.selectedId);
  const wanted = mode === 'compose' ? 'compose' : selectedId;
  const row = wanted && wanted !== 'compose' ? rows[indexOfSelected(rows, wanted)] : undefined;
  const openId = row?.source === 'server' ? row.id : null;
  // The same query the thread reads, so the answer it waits for is the one the thread shows.
  const answer = useQuery({ ...messageQuery(openId ?? ''), enabled: openId !== null });
  const shown = useRef(wanted);
  const [waited, setWaited] = useState<string | null>(null);
  const waiting = openId !== null && answer.data === undefined && !answer.isError && shown.current !== 'compose' && waited !== wanted;
  const key = waiting ? shown.current : wanted;
  useEffect(() => {
    shown.current = key;
  });
  useEffect(() => {
    if (!waiting) return;
    const timer = window.setTimeout(() => setWaited(wanted), holdMs);
    return () => window.clearTimeout(timer);
  }, [waiting, wanted]);
  return (
    <SlidePane id={key} closing={key === null} style={slideStyle} testId="reading-slide">
      <ReadingPane desk={desk} rows={rows} total={total} actions={actions} shownId={key === 'compose' ? selectedId : key} />
    </SlidePane>
  );
}
