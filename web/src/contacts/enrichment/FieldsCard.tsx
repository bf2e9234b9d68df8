// Which profile fields the agent must, may or must not gather, with how many of each.
import { agentFields, fieldCounts, fieldModes, modeOf, type AgentSettings } from './agentSettings';
import styles from './settings.module.css';

export function FieldsCard({ form, reason, update }: { form: AgentSettings; reason: string | null; update: (s: Partial<AgentSettings>) => void }) {
  return (
    <section className={styles.card} data-testid="agent-fields-card">
      <h3 className={styles.cardTitle}>Fields to gather</h3>
      <span className={styles.hint}>A run that cannot fill a <b>required</b> field is marked incomplete. A <b>skipped</b> field is never asked for and never written.</span>
      <span className={styles.hint}>{fieldCounts(form.fields)}</span>
      {agentFields.map((f) => (
        <div key={f.key} className={styles.fieldRow} data-agent-field={f.key}>
          <span><span className={styles.fieldName}>{f.label}</span><br /><span className={styles.hint}>{f.hint}</span></span>
          <span className={styles.modes} role="group" aria-label={f.label}>
            {fieldModes.map((m) => (
              <button key={m.mode} type="button" className={styles.mode} data-mode={m.mode} aria-pressed={modeOf(form.fields, f.key) === m.mode} aria-disabled={!!reason || undefined} title={reason ?? undefined}
                onClick={() => update({ fields: { ...form.fields, [f.key]: m.mode } })}>{m.label}</button>
            ))}
          </span>
        </div>
      ))}
    </section>
  );
}
