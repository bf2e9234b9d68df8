// Where the chosen assistant runs: on this computer (the bridge) or on the server.
import type { AiSource } from '../../workspace/ai';
import styles from './SourceTag.module.css';

export function SourceTag({ source }: { source: AiSource }) {
  return (
    <span className={styles.tag} data-source={source} data-testid="ai-selected-source">
      {source === 'bridge' ? 'your computer' : 'server'}
    </span>
  );
}
