// The opening line of the personalized email: where it comes from, Regenerate, editing it in place,
// what a good AI line still needs of the profile, and connecting an AI to write one.
import type { Company } from '../../workspace';
import { contactsRouter } from '../contactsRouter';
import { firstName, lineChecklist, type LineNeed } from './compose';
import type { CompanyComposeState, LineWriterState } from './useCompanyCompose';
import styles from './CompanyCompose.module.css';

export function OpeningLine({ c, company, writer, onFillWithAi, fillBlocked }: {
  c: CompanyComposeState; company: Company; writer: LineWriterState; onFillWithAi?: (missing: LineNeed[]) => void; fillBlocked?: string | null;
}) {
  const { flow, aiMode, person, suggestions, shownLine, needs, editing, setEditing } = c;
  const { line, writing, note } = flow;
  const regenerateDisabled = writing || (aiMode ? !person : suggestions.length < 2 && !line);
  const regenerateTitle = aiMode ? `Ask the AI for another line for ${firstName(person?.name) || 'this person'}.` : regenerateDisabled ? 'There is only one line to write from this profile yet.' : undefined;
  const label = line?.source === 'edited' ? 'Opening line · edited by you' : line?.source === 'ai' ? 'Opening line · written by AI' : 'Opening line';
  return (
    <>
      <div className={styles.row}>
        <span className={`${styles.label} ${styles.grow}`} data-testid="compose-opener-label">{label}</span>
        <button type="button" className={styles.small} data-testid="compose-regenerate" disabled={regenerateDisabled} title={regenerateTitle} onClick={c.regenerate}>{writing ? 'Writing…' : 'Regenerate'}</button>
      </div>
      {editing ? (
        <textarea data-testid="compose-opener-input" className={styles.input} rows={3} maxLength={600} autoFocus value={shownLine}
          onChange={(e) => c.editLine(e.target.value)}
          onKeyDown={(e) => { if (e.key === 'Escape' || (e.key === 'Enter' && !e.shiftKey)) { e.preventDefault(); e.stopPropagation(); setEditing(false); } }}
          onBlur={() => setEditing(false)} />
      ) : (
        <div role="button" tabIndex={0} className={styles.opener} data-testid="compose-opener" title="Click to edit the opening line" aria-label={`Opening line: ${shownLine}. Press Enter to edit it.`}
          onClick={() => setEditing(true)} onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); setEditing(true); } }}>
          {shownLine || 'Write an opening line…'}
        </div>
      )}
      <span className={styles.hint}>Written from {company.name}’s profile and talking points. Check it before you send.</span>
      {note ? <span className={styles.hint} data-testid="compose-opener-note">{note}</span> : null}
      {person && needs.length ? (
        <div className={styles.checklist} data-testid="compose-opener-checklist">
          <span>{lineChecklist(needs)}</span>
          <span>Until then the line comes from the profile.</span>
          {onFillWithAi && needs.some((n) => n !== 'firstName') ? (
            <button type="button" className={styles.link} data-testid="compose-fill-with-ai" aria-disabled={!!fillBlocked || undefined}
              title={fillBlocked ?? 'Open Company AI with a prompt that finds them on the company’s site'} onClick={() => { if (!fillBlocked) onFillWithAi(needs); }}>Fill with AI ›</button>
          ) : null}
        </div>
      ) : null}
      {writer.kind === 'none' && needs.length === 0 ? (
        <div data-testid="compose-ai-hint" className={styles.row}>
          <button type="button" className={styles.small} disabled={writer.connecting} title="Uses the AI bridge on this computer — the same one AI assist in the template designer connects to." onClick={writer.connect}>
            {writer.connecting ? 'Connecting to the AI bridge… approve it in its terminal' : 'Connect an AI to write this line'}
          </button>
          {writer.connectError ? <span className={styles.error} data-testid="compose-ai-connect-error">{writer.connectError} <button type="button" className={styles.link} onClick={() => contactsRouter.navigate('/templates')}>Open Templates</button></span> : null}
        </div>
      ) : null}
    </>
  );
}
