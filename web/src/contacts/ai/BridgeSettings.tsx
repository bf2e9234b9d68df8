// What the local AI bridge is, whether these pages may use it, and its
// address. It is off until the user turns it on; only an address on this
// computer is accepted, since mail content goes to it over plain HTTP.
import { useId, useState } from 'react';
import { bridgeAddress, defaultBridgeAddress, isBridgeEnabled, resetBridgeStatus, setBridgeAddress, setBridgeEnabled, setBridgePaired } from './aiDeps';
import styles from './BridgeSettings.module.css';

export function BridgeSettings({ onChange }: { onChange?: () => void }) {
  const id = useId();
  const [enabled, setEnabled] = useState(isBridgeEnabled);
  const [address, setAddress] = useState(() => bridgeAddress());
  const [error, setError] = useState<string | null>(null);

  const toggle = (on: boolean) => {
    setBridgeEnabled(on);
    if (!on) setBridgePaired(false);
    setEnabled(on);
    resetBridgeStatus();
    onChange?.();
  };
  const save = () => {
    const before = bridgeAddress();
    const answer = setBridgeAddress(address);
    if (!answer.ok) {
      setError(answer.error);
      return;
    }
    setError(null);
    setAddress(answer.address);
    if (answer.address === before) return;
    setBridgePaired(false);
    resetBridgeStatus();
    onChange?.();
  };

  return (
    <div className={styles.box} data-testid="ai-bridge-settings">
      <p className={styles.what}>
        The AI bridge is a separate program that can run on this computer and lend these pages the Claude Code or Codex you
        are signed in to here. What you ask, and the details of the people you picked, go to it on this computer only.
        It is off until you turn it on.
      </p>
      <label className={styles.toggle}>
        <input type="checkbox" checked={enabled} onChange={(e) => toggle(e.target.checked)} data-testid="ai-bridge-enabled" />
        Use the AI bridge on this computer
      </label>
      <div className={styles.address}>
        <label htmlFor={`${id}-address`}>Bridge address</label>
        <input id={`${id}-address`} data-testid="ai-bridge-address" value={address} placeholder={defaultBridgeAddress}
          aria-invalid={error ? true : undefined} aria-describedby={error ? `${id}-error` : undefined}
          onChange={(e) => setAddress(e.target.value)} onBlur={save}
          onKeyDown={(e) => { if (e.key === 'Enter') save(); }} />
      </div>
      {error ? <div id={`${id}-error`} role="alert" className={styles.error} data-testid="ai-bridge-address-error">{error}</div> : null}
    </div>
  );
}
