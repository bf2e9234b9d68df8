// A button that opens the file picker and takes a dropped file.
import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { acceptedContactFiles } from './contactsFiles';
import styles from './FileDropZone.module.css';

export function FileDropZone({ label, inputLabel, under, onFile, disabled, disabledReason, inputTestId, testId }: {
  label: ReactNode;
  inputLabel: string;
  under: ReactNode;
  onFile: (file: File) => void;
  disabled?: boolean;
  disabledReason?: string | null;
  inputTestId?: string;
  testId?: string;
}) {
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  const pick = () => !disabled && input.current?.click();
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      pick();
    }
  };
  return (
    <>
      <button type="button" className={styles.zone} data-over={over ? '' : undefined} disabled={disabled} title={disabledReason ?? undefined}
        onClick={pick} onKeyDown={onKey} data-testid={testId}
        onDragOver={(e) => { e.preventDefault(); if (!disabled) setOver(true); }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          e.preventDefault();
          setOver(false);
          const file = e.dataTransfer.files[0];
          if (file && !disabled) onFile(file);
        }}>
        <span className={styles.label}>{label}</span>
        <span className={styles.under}>{under}</span>
      </button>
      <input ref={input} type="file" hidden accept={acceptedContactFiles} aria-label={inputLabel} data-testid={inputTestId}
        onChange={(e) => {
          const file = e.target.files?.[0];
          if (file) onFile(file);
          e.target.value = '';
        }} />
    </>
  );
}
