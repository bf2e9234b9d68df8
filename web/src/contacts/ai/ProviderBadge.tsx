// The assistant's mark: a small rounded square with its initial.
import styles from './ProviderBadge.module.css';

// The vendors' own colours: data about the provider, the same in both themes.
const claudeColour = '#d97757';
const otherColour = '#0f9d8a';

export function ProviderBadge({ provider }: { provider: string }) {
  const claude = provider === 'claude';
  return (
    <span className={styles.badge} style={{ background: claude ? claudeColour : otherColour }} aria-hidden="true">
      {claude ? 'C' : 'O'}
    </span>
  );
}
