// Company AI: a chat beside the company editor. The assistant runs on the workspace's server or on
// this computer through the AI bridge, reads the company's site and proposes profile changes that
// fill the form field by field; nothing is saved until Save profile, except "Enrich from website"
// through the bridge and an applied logo. `useCompanyAi` owns the reads, the bridge and the chat.
import { AssistantPicker } from './AssistantPicker';
import { CompanyAiComposer } from './CompanyAiComposer';
import { CompanyAiHeader } from './CompanyAiHeader';
import { CompanyAiLog } from './CompanyAiLog';
import { useCompanyAi, type CompanyAiPanelProps } from './useCompanyAi';

export type { CompanyAiPanelProps, CompanyAiTurn } from './useCompanyAi';
import styles from './CompanyAiPanel.module.css';

export function CompanyAiPanel(props: CompanyAiPanelProps) {
  const ai = useCompanyAi(props);
  const { chat } = ai;
  return (
    <aside className={styles.panel} data-testid="company-ai">
      <CompanyAiHeader ai={ai} domain={props.company.domain} onClose={props.onClose} />
      <AssistantPicker bridge={ai.bridge} server={ai.server} serverError={ai.serverError} selection={ai.selection} selectedProvider={ai.selectedProvider} busyBridge={ai.busyBridge}
        open={chat.popover === 'picker'} onToggle={() => ai.toggle('picker')} onClose={ai.closePopover} onChoose={(chosen) => ai.dispatch({ type: 'choose', selection: chosen })} onConnect={() => void ai.probe(true)} />
      <div className={styles.readiness} data-testid="company-ai-readiness" data-ready={ai.ready.ready ? 'true' : 'false'}>{ai.ready.line}</div>
      {ai.bridgeNote ? <div className={styles.hint} data-testid="company-ai-language-old-bridge">{ai.bridgeNote}</div> : null}
      <CompanyAiLog ai={ai} company={props.company} draft={props.draft} currentLogoUrl={props.currentLogoUrl} onApply={props.onApply} onApplyLogo={props.onApplyLogo} />
      <CompanyAiComposer ai={ai} companyName={props.company.name} />
    </aside>
  );
}
