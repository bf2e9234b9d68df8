// The Agents tab's rail: the studio's pages (usable once it is open), its
// status, and what the studio is.
import { translate } from '../catalog/catalog';
import { Icon, SectionLabel } from '../ui';
import { goToStudioPage, useAgentStudioStatus, type AgentStudioStatus } from './agentStudio';
import styles from './AgentsRail.module.css';

const pages = [
  { page: '#/', label: 'agentStudio.pageAgents', icon: 'zap' },
  { page: '#/new', label: 'agentStudio.pageNew', icon: 'plus' },
  { page: '#/approvals', label: 'agentStudio.pageApprovals', icon: 'check' },
] as const;

function statusLine(status: AgentStudioStatus): { text: string; tone: 'ok' | 'danger' | 'quiet' } {
  switch (status.state) {
    case 'open': return { text: translate('agentStudio.running'), tone: 'ok' };
    case 'starting': return { text: translate('agentStudio.startingLong'), tone: 'quiet' };
    case 'error': return { text: status.title, tone: 'danger' };
    default: return { text: translate('agentStudio.notStarted'), tone: 'quiet' };
  }
}

export function AgentsRail() {
  const status = useAgentStudioStatus();
  const open = status.state === 'open';
  const line = statusLine(status);
  return (
    <div className={styles.rail} data-testid="agents-rail">
      {pages.map((p) => (
        <button key={p.page} type="button" className={`ornevo-nav-item ov-rail-item ${styles.page}`} disabled={!open}
          data-testid={`agents-page-${p.page.slice(2) || 'home'}`} onClick={() => goToStudioPage(p.page)}>
          <span className={styles.icon}><Icon name={p.icon} size={15} /></span>
          {translate(p.label)}
        </button>
      ))}
      <SectionLabel>{translate('agentStudio.open')}</SectionLabel>
      <div className={styles.status} data-testid="agents-rail-status" data-tone={line.tone}>
        <span className={styles.dot} />
        <span className={styles.statusText}>{line.text}</span>
      </div>
      <p className={styles.about}>{translate('agentStudio.about')}</p>
    </div>
  );
}
