// The personalized email as the chosen person would get it: every merge field filled, shown with
// its value, its fallback or as missing.
import { renderCompanyText } from '../../workspace/mergeFields';
import type { CompanyComposeState } from './useCompanyCompose';
import styles from './CompanyCompose.module.css';

function Rendered({ text, values }: { text: string; values: Record<string, string | null> }) {
  return (
    <>
      {text.split(/\n{2,}/).map((p, i) => (
        <p key={i} className={styles.para}>
          {renderCompanyText(p, values).map((s, j) => {
            if (s.field === null) return <span key={j}>{s.text}</span>;
            if (s.source === 'value') return <span key={j} className={styles.value} data-field={s.field}>{s.text}</span>;
            if (s.source === 'fallback') return <span key={j} className={styles.fallback} data-fallback={s.field} title={`No {{${s.field}}} on this profile — the fallback`}>{s.text}</span>;
            return <span key={j} className={styles.missing} data-missing={s.field}>{s.text}</span>;
          })}
        </p>
      ))}
    </>
  );
}

export function ComposePreview({ c }: { c: CompanyComposeState }) {
  const { person, sender, user, values } = c;
  return (
    <div className={styles.preview} data-testid="compose-preview">
      <span className={styles.label}>Preview for {person?.name || 'a sample contact'}</span>
      <span><b>From</b> <span data-testid="preview-from">{sender ? (user?.name ? `${user.name} <${sender}>` : sender) : '—'}</span></span>
      <span><b>To</b> <span data-testid="preview-to">{person?.email || '—'}</span></span>
      <span><b>Subject</b> <span data-testid="preview-subject"><Rendered text={c.subjectText} values={values} /></span></span>
      <div data-testid="preview-body"><Rendered text={c.bodyText} values={values} /></div>
      <span className={styles.hint} data-testid="preview-footer-note">Ornevo adds your postal address and an unsubscribe link below this.</span>
    </div>
  );
}
