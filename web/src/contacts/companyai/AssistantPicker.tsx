// The picker of the assistant a Company AI chat runs on: this computer's, through the AI bridge
// (with the steps to connect it), or the API server's.
import { Icon } from '../../ui';
import type { AiProvider } from '../../workspace';
import { isLoopbackOrigin, type AiSelection, type AnyProvider } from '../../workspace/ai';
import { BridgeSettings, ModelRows, ProviderBadge, SourceTag } from '../ai';
import type { CompanyBridgeStatus } from './companyBridge';
import { useOutside } from './useOutside';
import styles from './CompanyAiPanel.module.css';

export function AssistantPicker({ bridge, server, serverError, selection, selectedProvider, busyBridge, open, onToggle, onClose, onChoose, onConnect }: {
  bridge: CompanyBridgeStatus;
  server: AiProvider[] | null;
  serverError: string | null;
  selection: AiSelection | null;
  selectedProvider: AnyProvider | undefined;
  busyBridge: boolean;
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  onChoose: (selection: AiSelection) => void;
  onConnect: () => void;
}) {
  const ref = useOutside(open, onClose);
  const origin = typeof location === 'undefined' ? '' : location.origin;
  const bridgeStatusText = bridge.state === 'online' ? `Connected · ${bridge.machine}` : bridge.state === 'probing' ? 'Looking…' : bridge.state === 'pairing' ? 'Waiting for you' : 'Not connected';
  return (
    <div ref={ref} className={styles.anchor}>
      <button type="button" className={styles.picker} data-testid="ai-model-picker" aria-haspopup="listbox" aria-expanded={open} disabled={server === null} onClick={onToggle}>
        {selection && selectedProvider ? (
          <>
            <ProviderBadge provider={selection.provider} /> {selectedProvider.label ?? selectedProvider.id} · {selectedProvider.models.find((m) => m.id === selection.model)?.label ?? selection.model} <SourceTag source={selection.source} />
          </>
        ) : server === null || busyBridge ? 'Looking for assistants…' : 'No assistant yet. Connect this computer'}
        <Icon name="chevD" size={12} />
      </button>
      {open ? (
        <div className={styles.popover} role="listbox" aria-label="Agent for this chat" data-testid="ai-model-list">
          <div data-testid="ai-source-bridge" className={styles.section}>
            <div className={styles.row}><b>Your computer</b><span className={styles.hint} data-testid="ai-bridge-status">{bridgeStatusText}</span></div>
            {bridge.state === 'online' ? bridge.providers.map((p) => (
              <ModelRows key={p.id} source="bridge" provider={p} selection={selection} onChoose={onChoose} />
            )) : bridge.state === 'probing' && !isLoopbackOrigin() ? (
              <span className={styles.hint} data-testid="ai-bridge-probing">Looking for the bridge… If the browser asks whether this site may connect to your computer, <b>choose Allow</b>. It asks only once.</span>
            ) : bridge.state === 'pairing' ? (
              <span className={styles.hint} data-testid="ai-bridge-pairing">Found the bridge. <b>Switch to its terminal and answer</b> <code>y</code> to let <span className={styles.mono}>{origin.replace(/^https?:\/\//, '')}</span> use the AI on this computer.</span>
            ) : (
              <>
                {bridge.state === 'offline' ? <span className={styles.reason} data-testid="ai-bridge-reason">{bridge.reason}</span> : null}
                <button type="button" className={styles.small} data-testid="ai-bridge-connect" disabled={busyBridge} onClick={onConnect}>{bridge.state === 'probing' ? 'Looking…' : 'Connect this computer'}</button>
                <span className={styles.hint}>Uses the Claude Code or Codex you are already signed in to here. Start the AI bridge on this computer, keep it open, then press Connect.</span>
              </>
            )}
            <BridgeSettings onChange={onConnect} />
            {bridge.state === 'online' ? <button type="button" className={styles.small} data-testid="ai-bridge-retry" onClick={onConnect}>Refresh</button> : null}
          </div>
          <div data-testid="ai-source-server" className={styles.section}>
            <div className={styles.row}><b>API server</b><span className={styles.hint}>{server === null ? 'Looking…' : serverError ? 'Unavailable' : server.some((p) => p.installed) ? 'Available' : 'Nothing installed'}</span></div>
            {(server ?? []).filter((p: AiProvider) => p.installed).map((p) => (
              <ModelRows key={p.id} source="server" provider={p} selection={selection} onChoose={onChoose} />
            ))}
            {serverError ? (
              <span className={styles.reason} data-testid="ai-server-error">Could not list the API server's assistants: {serverError}</span>
            ) : server !== null && !server.some((p) => p.installed) ? (
              <span className={styles.hint}>The machine running the API has neither <code>claude</code> nor <code>codex</code>, so use your own computer above.</span>
            ) : null}
          </div>
        </div>
      ) : null}
    </div>
  );
}
