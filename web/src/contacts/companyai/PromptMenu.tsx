// The Templates menu of Company AI: the workspace's prompts and the ready-made ones, then where
// to look for what the profile still lacks. A pick puts its prompt in the message box.
import { Icon } from '../../ui';
import type { AgentSettingsDocument } from '../../workspace';
import { contactsRouter } from '../contactsRouter';
import type { whereToLook } from './proposals';
import { settingsPath } from './settingsPath';
import { useOutside } from './useOutside';
import styles from './CompanyAiPanel.module.css';

export function PromptMenu({ doc, suggestions, busy, open, onToggle, onClose, onPick }: {
  doc: AgentSettingsDocument | undefined;
  suggestions: ReturnType<typeof whereToLook>;
  busy: boolean;
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  onPick: (prompt: string) => void;
}) {
  const ref = useOutside(open, onClose);
  const templates = doc?.promptTemplates ?? [];
  return (
    <div ref={ref} className={styles.anchor}>
      <button type="button" className={styles.small} data-testid="company-ai-templates-toggle" disabled={busy} aria-expanded={open} onClick={onToggle}>Templates</button>
      {open ? (
        <div className={styles.popover} data-testid="company-ai-templates">
          {!doc ? <span className={styles.hint}>Loading the templates…</span> : templates.length === 0 ? <span className={styles.hint}>Every template is hidden in Settings › Enrichment agent.</span> : (
            [['Your workspace', templates.filter((t) => !t.builtin)], ['Ready-made', templates.filter((t) => t.builtin)]].map(([title, list]) =>
              (list as typeof templates).length ? (
                <div key={title as string} className={styles.section}>
                  <span className={styles.label}>{title as string}</span>
                  {(list as typeof templates).map((t) => (
                    <button key={t.id} type="button" className={styles.menuItem} data-testid="company-ai-template" data-template-id={t.id} onClick={() => onPick(t.prompt)}>
                      <b>{t.title}</b><span className={styles.hint}>{t.description}</span>
                    </button>
                  ))}
                </div>
              ) : null,
            )
          )}
          {suggestions.length ? (
            <div className={styles.section} data-testid="company-ai-where-to-look">
              <span className={styles.label}>Where to look</span>
              {suggestions.map((s) => <button key={s.id} type="button" className={styles.menuItem} data-testid="company-ai-where" onClick={() => onPick(s.prompt)}><Icon name="search" size={12} /> {s.text}</button>)}
            </div>
          ) : null}
          <button type="button" className={styles.link} data-testid="company-ai-templates-settings" onClick={() => contactsRouter.navigate(settingsPath)}>Add your own in Settings › Enrichment agent</button>
        </div>
      ) : null}
    </div>
  );
}
