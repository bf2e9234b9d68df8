// The opening lines of Write to many: what {{ai.opening_line}} is, and writing them for everyone
// with an AI (its progress and Stop), or connecting one first.
import { Button } from '../../ui';
import type { OpeningLineWriterState } from '../ai';
import styles from './OpeningLinesBox.module.css';

export interface OpeningLinesBoxProps {
  writing: { done: number; total: number } | null;
  writer: OpeningLineWriterState;
  onWriteLines: () => void;
  onStopWriting: () => void;
}

export function OpeningLinesBox({ writing, writer, onWriteLines, onStopWriting }: OpeningLinesBoxProps) {
  return (
    <div className={styles.lines} data-testid="wtm-opening-lines">
      <span className={styles.label}>Opening lines</span>
      <span className={styles.hint}>{'{{ai.opening_line}} is one sentence per company. By default it is written from each company’s profile; check them in the preview.'}</span>
      {writing ? (
        <span className={styles.row}>
          <span data-testid="wtm-writing">{`Writing ${writing.done} of ${writing.total}…`}</span>
          <Button variant="secondary" onClick={onStopWriting}>Stop</Button>
        </span>
      ) : writer.writer.kind === 'server' || writer.writer.kind === 'bridge' ? (
        <Button variant="secondary" icon="spark" data-testid="wtm-write-lines" onClick={onWriteLines}>Write them with AI for everyone</Button>
      ) : writer.writer.kind === 'none' ? (
        <button type="button" className={styles.link} data-testid="wtm-connect-ai" disabled={writer.connecting} onClick={writer.connect}>
          {writer.connecting ? 'Connecting to the AI bridge… approve it in its terminal' : 'Connect an AI to write them'}
        </button>
      ) : null}
      {writer.error ? <span className={styles.error} data-testid="wtm-connect-error">{writer.error}</span> : null}
    </div>
  );
}
