// Where a question to Company AI is written: the templates menu and starters, Enrich from website
// through the bridge, the message box with Send or Stop, and where to look next.
import { grow, type CompanyAiState } from './useCompanyAi';
import { PromptMenu } from './PromptMenu';
import styles from './CompanyAiPanel.module.css';

export function CompanyAiComposer({ ai, companyName }: { ai: CompanyAiState; companyName: string }) {
  const { busy, selection, selectedProvider, suggestions, text } = ai;
  return (
    <div className={styles.composer}>
      <div className={styles.row}>
        <PromptMenu doc={ai.doc} suggestions={suggestions} busy={busy} open={ai.chat.popover === 'templates'} onToggle={() => ai.toggle('templates')} onClose={ai.closePopover} onPick={ai.putPrompt} />
        {ai.turns.length === 0 ? ai.templates.slice(0, 4).map((t) => <button key={t.id} type="button" className={styles.small} data-testid="company-ai-starter" title={t.description} onClick={() => ai.putPrompt(t.prompt)}>{t.title}</button>) : null}
        {selection?.source === 'bridge' && ai.bridge.state === 'online' ? <button type="button" className={styles.small} data-testid="company-ai-enrich" disabled={busy} onClick={ai.enrich}>Enrich from website</button> : null}
      </div>
      <div className={styles.row}>
        <textarea ref={ai.box} className={styles.prompt} data-testid="ai-prompt" aria-label="Message Company AI" rows={2} placeholder={`Ask about ${companyName}, or name a page like /about…`}
          disabled={!selectedProvider || busy} value={text} onChange={(e) => { ai.type(e.target.value); grow(e.target); }}
          onKeyDown={(e) => { if (e.key === 'Enter' && !e.shiftKey) { e.preventDefault(); ai.send(); } }} />
        {busy ? <button type="button" className={styles.small} data-testid="ai-stop" title="Stop this turn" onClick={ai.stop}>Stop</button> : (
          <button type="button" className={styles.send} data-testid="ai-send" disabled={!selectedProvider || !text.trim()} onClick={ai.send}>Send</button>
        )}
      </div>
      {suggestions.length && !busy ? (
        <button type="button" className={styles.suggestion} data-testid="company-ai-suggestion" title="Put this in the message box" onClick={() => ai.putPrompt(suggestions[0].prompt)}><b>Where to look:</b> {suggestions[0].text}</button>
      ) : null}
    </div>
  );
}
