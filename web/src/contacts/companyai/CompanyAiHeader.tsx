// Company AI's header: its title, the language this chat writes in, the guardrails, and closing.
import { Icon } from '../../ui';
import { languageChipTitle, languages } from '../languages';
import { GuardrailsPopover } from './GuardrailsPopover';
import type { CompanyAiState } from './useCompanyAi';
import styles from './CompanyAiPanel.module.css';

export function CompanyAiHeader({ ai, domain, onClose }: { ai: CompanyAiState; domain: string; onClose?: () => void }) {
  const { language, settingsLanguage } = ai;
  return (
    <header className={styles.head}>
      <span className={styles.spark}><Icon name="spark" size={14} /></span>
      <div className={styles.titles}>
        <b>Company AI</b>
        <span className={styles.hint}>Reads {domain} and suggests profile changes</span>
      </div>
      <span className={styles.chip} data-testid="company-ai-language-chip" title={languageChipTitle(ai.chatLanguage, settingsLanguage)}>
        <select data-testid="company-ai-language" aria-label="Language for this chat" className={styles.select} disabled={!language} value={language ?? ''} onChange={(e) => ai.chooseLanguage(e.target.value)}>
          {!language ? <option value="">…</option> : null}
          {languages.map((l) => <option key={l.id} value={l.id}>{l.short}{l.id === settingsLanguage ? ' (Settings)' : ''}</option>)}
        </select>
      </span>
      <GuardrailsPopover doc={ai.doc} open={ai.chat.popover === 'guardrails'} onToggle={() => ai.toggle('guardrails')} onClose={ai.closePopover} />
      {onClose ? <button type="button" className={styles.icon} aria-label="Close Company AI" data-testid="company-ai-close" onClick={() => { ai.stop(); onClose(); }}><Icon name="close" size={14} /></button> : null}
    </header>
  );
}
