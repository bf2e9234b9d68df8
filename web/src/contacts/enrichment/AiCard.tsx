// The AI the agent prefers, its model, and whether to use an AI at all.
import type { AiProvider } from '../../workspace';
import type { AgentSettings } from './agentSettings';
import { Toggle } from './Toggle';
import styles from './settings.module.css';

const fallbackProviders: AiProvider[] = [
  { id: 'claude', label: 'Claude', installed: false, defaultModel: '', models: [] },
  { id: 'codex', label: 'Codex', installed: false, defaultModel: '', models: [] },
];

export function AiCard({ form, providers, providersError, reason, update }: { form: AgentSettings; providers: AiProvider[]; providersError: string | null; reason: string | null; update: (s: Partial<AgentSettings>) => void }) {
  const installed = providers.filter((p) => p.installed);
  const listed = providers.length ? providers : fallbackProviders;
  const chosen = listed.find((p) => p.id === form.provider);
  const models = chosen?.models ?? [];
  return (
    <section className={styles.card} data-testid="agent-ai-card">
      <h3 className={styles.cardTitle}>AI</h3>
      {providersError ? <span className={styles.error} role="alert" data-testid="agent-providers-error">{`The assistants on the server could not be listed: ${providersError}`}</span> : <span className={styles.hint}>{installed.length ? `On the server: ${installed.map((p) => p.label).join(', ')}.` : 'No AI is installed on the server — runs use the AI on your computer when it is connected, else the plain reader.'}</span>}
      <label className={styles.label} htmlFor="agent-provider">Preferred AI</label>
      <select id="agent-provider" className={styles.select} data-testid="agent-provider" value={form.provider ?? ''} disabled={!!reason} title={reason ?? undefined} onChange={(e) => update({ provider: e.target.value || null, model: null })}>
        <option value="">Automatic — the first one available</option>
        {listed.map((p) => <option key={p.id} value={p.id}>{p.label}{p.installed ? '' : ' (not on the server)'}</option>)}
      </select>
      <label className={styles.label} htmlFor="agent-model">Model</label>
      <select id="agent-model" className={styles.select} data-testid="agent-model" value={form.model ?? ''} disabled={!!reason || !form.provider} title={!form.provider ? 'Pick an AI first' : reason ?? undefined} onChange={(e) => update({ model: e.target.value || null })}>
        <option value="">Its default</option>
        {models.map((m) => <option key={m.id} value={m.id}>{m.label} — {m.note}</option>)}
        {form.model && !models.some((m) => m.id === form.model) ? <option value={form.model}>{form.model}</option> : null}
      </select>
      <Toggle testId="agent-use-ai" label="Use the AI when available" hint="Off: Enrich from website reads what the pages state without any AI." on={form.useAi} reason={reason} onChange={(on) => update({ useAi: on })} />
    </section>
  );
}
