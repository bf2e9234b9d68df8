// One provider's models in the assistant picker: a header line, then one
// option per model when the provider is installed.
import type { AiSelection, AiSource, AnyProvider } from '../../workspace/ai';
import { Icon } from '../../ui';
import { ProviderBadge } from './ProviderBadge';
import styles from './ModelRows.module.css';

interface ModelRowsProps {
  source: AiSource;
  provider: AnyProvider;
  selection: AiSelection | null;
  onChoose: (choice: AiSelection) => void;
}

export function ModelRows({ source, provider, selection, onChoose }: ModelRowsProps) {
  return (
    <div className={styles.group}>
      <div className={styles.header}>
        <ProviderBadge provider={provider.id} />
        <span className={styles.label}>{provider.label ?? provider.id}</span>
        {provider.installed ? null : <span className={styles.missing}>Not installed</span>}
      </div>
      {provider.installed
        ? provider.models.map((m) => {
            const selected = selection?.source === source && selection.provider === provider.id && selection.model === m.id;
            return (
              <button key={m.id} type="button" role="option" aria-selected={selected} className={styles.model}
                data-testid={`ai-model-${source}-${provider.id}-${m.id}`}
                onClick={() => onChoose({ source, provider: provider.id, model: m.id })}>
                <span className={styles.text}>
                  <span>{m.label ?? m.id}</span>
                  {m.note ? <span className={styles.note}>{m.note}</span> : null}
                </span>
                {selected ? <Icon name="check" size={14} /> : null}
              </button>
            );
          })
        : null}
    </div>
  );
}
