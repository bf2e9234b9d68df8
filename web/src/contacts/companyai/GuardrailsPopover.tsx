// What Company AI will and won't do: the rules it always keeps and the workspace's own, with the
// way to change the latter in Settings.
import { Icon } from '../../ui';
import type { AgentSettingsDocument } from '../../workspace';
import { contactsRouter } from '../contactsRouter';
import { settingsPath } from './settingsPath';
import { useOutside } from './useOutside';
import styles from './CompanyAiPanel.module.css';

export function GuardrailsPopover({ doc, open, onToggle, onClose }: { doc: AgentSettingsDocument | undefined; open: boolean; onToggle: () => void; onClose: () => void }) {
  const ref = useOutside(open, onClose);
  return (
    <div ref={ref} className={styles.anchor}>
      <button type="button" className={styles.chip} data-testid="company-ai-guardrails-toggle" aria-expanded={open} onClick={onToggle}>Guardrails</button>
      {open ? (
        <div role="dialog" aria-label="What Company AI will and won’t do" className={styles.popover} data-testid="company-ai-guardrails">
          <b>What Company AI will and won’t do</b>
          {doc ? (
            <>
              <span className={styles.label}>Always</span>
              <ul className={styles.list}>{doc.guardrails.always.map((g) => <li key={g}><Icon name="shield" size={12} /> {g}</li>)}</ul>
              <span className={styles.label}>Your workspace’s settings</span>
              <ul className={styles.list}>{doc.guardrails.settings.map((g) => <li key={g}><Icon name="shield" size={12} /> {g}</li>)}</ul>
            </>
          ) : <span className={styles.hint}>Loading…</span>}
          <button type="button" className={styles.link} data-testid="company-ai-guardrails-settings" onClick={() => contactsRouter.navigate(settingsPath)}>Change them in Settings › Enrichment agent</button>
        </div>
      ) : null}
    </div>
  );
}
