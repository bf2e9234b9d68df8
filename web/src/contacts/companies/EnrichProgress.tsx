// The steps of a running enrichment on the company page, from its log or the fixed steps.
import { Icon } from '../../ui';
import { type CompanyView } from './companies';
import styles from './CompanyPage.module.css';

const fixedSteps = ['Reading the homepage and about page', 'Detecting technologies from page source and DNS', 'Summarizing what they do and how they operate', 'Linking contacts by email domain'];

export function EnrichProgress({ view }: { view: CompanyView }) {
  if (view.enrichLog.length > 0) {
    const working = view.enrichLog.some((e) => /summaris|writing|Thinking/.test(e.text));
    return (
      <div className={styles.progress} data-testid="company-enrich-activity" aria-live="polite">
        <div className={styles.progressHead}><b>Reading {view.domain}</b><span className={styles.muted}>{working ? 'Company AI is working' : 'Reading the site'}</span></div>
        <ol className={styles.steps}>
          {view.enrichLog.map((e, i) => (
            <li key={`${i}-${e.id}`} data-step-state={e.ok === true ? 'done' : e.ok === false ? 'failed' : 'running'}>
              <Icon name={e.ok === true ? 'check' : e.ok === false ? 'close' : 'clock'} size={13} />
              <span>{e.text}</span>{e.detail ? <span className={styles.muted}> {e.detail}</span> : null}
            </li>
          ))}
        </ol>
      </div>
    );
  }
  return (
    <div className={styles.progress} data-testid="company-enrich-steps" aria-live="polite">
      <div className={styles.progressHead}><b>Reading {view.domain}</b></div>
      <ol className={styles.steps}>
        {fixedSteps.map((text, i) => {
          const state = i < view.enrichStep ? 'done' : i === view.enrichStep ? 'running' : 'waiting';
          return (
            <li key={text} data-step-state={state} aria-current={state === 'running' ? 'step' : undefined}>
              {state === 'done' ? <Icon name="check" size={13} /> : state === 'running' ? <Icon name="clock" size={13} /> : <span className={styles.waitDot} aria-hidden="true" />}
              <span>{text}</span>
              <span className={styles.hidden}>{state === 'done' ? ' — done' : state === 'running' ? ' — in progress' : ' — waiting'}</span>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
