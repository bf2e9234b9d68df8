// Company AI's chat log: the first word of the assistant, each turn with the people it found and
// the changes it proposes, and the turn being worked on.
import type { Company } from '../../workspace';
import { AiStepList, ChatTurn } from '../ai';
import { ProposalBlock } from './ProposalBlock';
import type { CompanyAiState, CompanyAiTurn } from './useCompanyAi';
import styles from './CompanyAiPanel.module.css';

function PeopleFound({ answer }: { answer: NonNullable<CompanyAiTurn['answer']> }) {
  const people = answer.people ?? [];
  if (!people.length) return null;
  return (
    <div className={styles.hint} data-testid="company-ai-people">
      Found {people.length} {people.length === 1 ? 'person' : 'people'} with an email or phone ({people.map((p) => p.name || p.email || p.phone).join(', ')})
      {answer.peopleSaved === undefined ? ' — Enrich from website lists them under People found.' : answer.peopleSaved > 0 ? ` — ${answer.peopleSaved} added to People found on the profile, to review and add as contacts.` : ' — already under People found on the profile.'}
    </div>
  );
}

export function CompanyAiLog({ ai, company, draft, currentLogoUrl, onApply, onApplyLogo }: {
  ai: CompanyAiState; company: Company; draft: Record<string, unknown>; currentLogoUrl?: string | null;
  onApply: (patch: Record<string, unknown>) => void; onApplyLogo?: (url: string) => Promise<void>;
}) {
  const { selection, selectedProvider, turns, live } = ai;
  return (
    <div ref={ai.logRef} className={styles.log} data-testid="ai-log">
      {ai.noneYet ? (
        <ChatTurn role="assistant" testId="company-ai-none">No assistant is connected yet. Open the picker above and press <b>Connect this computer</b> to use the Claude Code or Codex you are signed in to on this machine. You can still fill in the profile by hand.</ChatTurn>
      ) : selection && selectedProvider && turns.length === 0 ? (
        <ChatTurn role="assistant">Connected to {selectedProvider.label ?? selectedProvider.id} {selection.source === 'bridge' ? 'on your computer' : 'on the API server'}. Ask me about {company.name}: I can read {company.domain} (the homepage, its about page and any page you name, like /products) and propose changes to this profile. Nothing is saved until you press Save profile.</ChatTurn>
      ) : null}
      {turns.map((t, i) => (
        <ChatTurn key={i} role={t.role} steps={t.steps} meta={t.meta}>
          {t.text}
          {t.answer ? <PeopleFound answer={t.answer} /> : null}
          {t.answer ? (
            <ProposalBlock answer={t.answer} before={t.before} draft={draft} saved={!!t.saved} dismissed={!!t.dismissed} currentLogoUrl={currentLogoUrl} onApply={onApply} onApplyLogo={onApplyLogo}
              onDismiss={() => ai.dispatch({ type: 'change', index: i, change: { dismissed: true } })} />
          ) : null}
        </ChatTurn>
      ))}
      {live ? (
        <div data-testid="ai-thinking" className={styles.hint}>Working on it…<AiStepList steps={live.steps} chars={live.chars} running label="Writing the answer" /></div>
      ) : null}
    </div>
  );
}
