// Write to many's opening lines written by an AI for everyone with a company: two at a time, with
// their progress and Stop; closing the dialog stops them.
import { useEffect, useRef, useState } from 'react';
import type { Recipient } from '../../workspace';
import { writeOpeningLine } from '../../workspace/ai';
import { useOpeningLineWriter, type OpeningLineWriterState } from '../ai';
import type { WtmChoiceEvent, WtmChoices } from './wtmChoices';
import { lineTargets, runPool } from './writeToMany';

export interface WtmOpeningLines {
  writer: OpeningLineWriterState;
  writing: { done: number; total: number } | null;
  writeLines: () => void;
  stopWriting: () => void;
}

export function useWtmOpeningLines(open: boolean, usesLine: boolean, people: Recipient[], choices: WtmChoices['recipients'], choose: (e: WtmChoiceEvent) => void): WtmOpeningLines {
  const [writing, setWriting] = useState<{ done: number; total: number } | null>(null);
  const writeAbort = useRef<AbortController | null>(null);
  const writer = useOpeningLineWriter(open && usesLine);

  // Closing stops a running write of opening lines.
  useEffect(() => {
    if (!open) return;
    return () => {
      writeAbort.current?.abort();
      writeAbort.current = null;
    };
  }, [open]);

  const writeLines = async () => {
    const targets = lineTargets(people, choices);
    if (targets.length === 0) return;
    writeAbort.current?.abort();
    const controller = new AbortController();
    writeAbort.current = controller;
    let done = 0;
    setWriting({ done: 0, total: targets.length });
    await runPool(targets, 2, controller.signal, async (r) => {
      try {
        const line = await writeOpeningLine(writer.writer, r.company!.id, { contactId: r.contactId, avoid: [] }, controller.signal);
        if (!controller.signal.aborted) choose({ type: 'aiLine', id: r.contactId, text: line });
      } catch {
        // that person keeps the line they had
      }
      done += 1;
      if (!controller.signal.aborted) setWriting({ done, total: targets.length });
    });
    if (writeAbort.current === controller) {
      writeAbort.current = null;
      setWriting(null);
    }
  };
  return {
    writer,
    writing,
    writeLines: () => void writeLines(),
    stopWriting: () => {
      writeAbort.current?.abort();
      writeAbort.current = null;
      setWriting(null);
    },
  };
}
