// The list of assistants the Email AI can use: this computer's (through the
// local AI bridge) and the API server's.
import { useEffect, useRef } from 'react';
import { Icon } from '../../ui';
import type { AiProvider, AiSelection, BridgeStatus } from './aiDeps';
import { AiSectionHeading } from './AiSectionHeading';
import { BridgeSettings } from './BridgeSettings';
import { ModelRows } from './ModelRows';
import styles from './EmailAiPicker.module.css';

interface EmailAiPickerProps {
  bridge: BridgeStatus;
  server: AiProvider[] | null;
  /** Why the server's assistants could not be listed. */
  serverError?: string | null;
  selection: AiSelection | null;
  onChoose: (s: AiSelection) => void;
  onConnect: () => void;
  onClose: () => void;
  onSettingsChange: () => void;
}

function bridgeLine(b: BridgeStatus): { text: string; online: boolean } {
  if (b.state === 'online') return { text: `Connected · ${b.machine}`, online: true };
  if (b.state === 'probing') return { text: 'Looking…', online: false };
  if (b.state === 'pairing') return { text: 'Waiting for you', online: false };
  return { text: 'Not connected', online: false };
}

export function EmailAiPicker({ bridge, server, serverError = null, selection, onChoose, onConnect, onClose, onSettingsChange }: EmailAiPickerProps) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (box.current && e.target instanceof Node && !box.current.contains(e.target)) onClose();
    };
    // Escape closes the list only, not the drawer around it: taken first, and marked as handled.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      onClose();
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [onClose]);
  const line = bridgeLine(bridge);
  const busy = bridge.state === 'probing' || bridge.state === 'pairing';
  const installed = server?.some((p) => p.installed) ?? false;
  return (
    <div ref={box} className={styles.list} role="listbox" aria-label="Agent for this chat" data-testid="email-ai-models">
      <div className={styles.title}>Agent for this chat</div>
      <AiSectionHeading>
        <Icon name="laptop" size={12} /> Your computer
        <span className={styles.status} data-online={line.online ? '' : undefined}>{line.text}</span>
      </AiSectionHeading>
      {bridge.state === 'online' ? (
        <>
          {bridge.providers.map((p) => <ModelRows key={p.id} source="bridge" provider={p} selection={selection} onChoose={onChoose} />)}
          <BridgeSettings onChange={onSettingsChange} />
        </>
      ) : bridge.state === 'pairing' ? (
        <p className={styles.note}>Found the bridge. <strong>Switch to its terminal and answer</strong> <code>y</code>.</p>
      ) : (
        <div className={styles.offline}>
          {bridge.state === 'offline' && !bridge.off ? (
            <p className={styles.reason} data-denied={bridge.denied ? '' : undefined} data-testid="email-ai-offline">{bridge.reason}</p>
          ) : null}
          <BridgeSettings onChange={onSettingsChange} />
          <button type="button" className={styles.connect} data-testid="email-ai-connect" disabled={busy} onClick={onConnect}>
            <Icon name="laptop" size={13} /> {bridge.state === 'probing' ? 'Looking…' : 'Connect this computer'}
          </button>
        </div>
      )}
      <AiSectionHeading>
        <Icon name="globe" size={12} /> API server
        <span className={styles.status} data-online={installed ? '' : undefined}>{server === null ? 'Looking…' : serverError ? 'Unavailable' : installed ? 'Available' : 'Nothing installed'}</span>
      </AiSectionHeading>
      {serverError ? <p className={styles.reason} data-denied="" data-testid="email-ai-server-error">Could not list the API server's assistants: {serverError}</p> : null}
      {(server ?? []).filter((p) => p.installed).map((p) => <ModelRows key={p.id} source="server" provider={p} selection={selection} onChoose={onChoose} />)}
    </div>
  );
}
