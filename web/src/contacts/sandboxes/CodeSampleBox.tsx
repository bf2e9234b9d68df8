// Ready-to-copy code in six languages, one tab each.
import { Icon } from '../../ui';
import { useCopied } from './useCopied';
import { codeLanguages, type CodeLanguage } from './sandbox';
import styles from './CodeSampleBox.module.css';

export function CodeSampleBox({ language, onLanguage, code }: { language: CodeLanguage; onLanguage: (l: CodeLanguage) => void; code: string }) {
  const [copied, copy] = useCopied();
  return (
    <div className={styles.box}>
      <div className={styles.bar}>
        <div role="tablist" aria-label="Code language" className={styles.tabs}>
          {codeLanguages.map((l) => (
            <button key={l} type="button" role="tab" aria-selected={l === language} className={styles.tab} data-testid={`lang-${l}`} onClick={() => onLanguage(l)}>{l}</button>
          ))}
        </div>
        <button type="button" className={styles.copy} title="Copy code sample" aria-label="Copy code sample" onClick={() => copy(code)} data-testid="code-sample-copy">
          <Icon name={copied ? 'check' : 'copy'} size={14} />
        </button>
      </div>
      <pre className={styles.code} data-testid="code-sample">{code}</pre>
    </div>
  );
}
