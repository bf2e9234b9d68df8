// The Integration tab: how to point a project at the sandbox over SMTP, the
// JSON API or plain e-mail, with the credentials and code samples.
import { Button, Icon } from '../../ui';
import type { Sandbox, SandboxCredentials } from '../../workspace';
import { CodeSampleBox } from './CodeSampleBox';
import { CredentialRow } from './CredentialRow';
import { NotYetPanel } from './NotYetPanel';
import { SandboxAddressPanel } from './SandboxAddressPanel';
import { apiRows, apiSample, smtpRows, smtpSample, transports, type CodeLanguage, type Transport } from './sandbox';
import { useDisabledReason } from '../../ui';
import styles from './SandboxIntegration.module.css';

const transportLabels: Record<Transport, string> = { smtp: 'SMTP', email: 'Email', api: 'API', pop3: 'POP3' };

export interface IntegrationProps {
  sandbox: Sandbox;
  credentials: SandboxCredentials | null;
  freshToken: string | null;
  transport: Transport;
  onTransport: (t: Transport) => void;
  language: CodeLanguage;
  onLanguage: (l: CodeLanguage) => void;
  onReset: () => void;
  reason: string | null;
  problem: { kind: 'denied' } | { kind: 'failed'; text: string } | null;
  onRetry: () => void;
  retrying: boolean;
}

export function SandboxIntegration(p: IntegrationProps) {
  const reasoned = useDisabledReason(p.reason);
  const c = p.credentials;
  return (
    <div className={styles.stack}>
      <div className={styles.card}>
        <Icon name="send" size={18} />
        <div className={styles.cardText}>
          <b>Ready to send for real?</b>
          <span>Nothing sent to a sandbox is delivered. Verify a domain and switch the same code to your production credentials when you are ready.</span>
        </div>
        <a href="/domains" className={styles.link}>Go live</a>
      </div>
      <div role="tablist" aria-label="Integration transport" className={styles.transports}>
        {transports.map((t) => (
          <button key={t} type="button" role="tab" aria-selected={p.transport === t} className={styles.transport} data-testid={`transport-${t}`}
            onClick={() => p.onTransport(t)}>{transportLabels[t]}</button>
        ))}
      </div>
      {p.transport === 'email' ? <SandboxAddressPanel sandbox={p.sandbox} credentials={c} /> : null}
      {p.transport === 'pop3' ? <NotYetPanel title="POP3" text="Polling a sandbox from CI over POP3 is not available yet." /> : null}
      {p.transport === 'smtp' || p.transport === 'api' ? (
        <>
          <div className={styles.headingRow}>
            <h2 className={styles.heading}>Credentials</h2>
            <button type="button" className={styles.linkButton} data-testid="reset-credentials" {...(reasoned?.attributes ?? {})}
              onClick={reasoned ? undefined : p.onReset}>
              <Icon name="repeat" size={13} /> Reset credentials{reasoned?.description}
            </button>
          </div>
          {c ? (
            <div className={styles.table}>
              {(p.transport === 'smtp' ? smtpRows(c) : apiRows(c, p.freshToken)).map((line) => <CredentialRow key={line.label} line={line} />)}
            </div>
          ) : p.problem?.kind === 'denied' ? (
            <p className={styles.note} data-testid="credentials-denied">Your role can read this sandbox’s mail but not its SMTP credentials. Ask an Owner, Admin or Developer for them.</p>
          ) : p.problem?.kind === 'failed' ? (
            <div className={styles.note} role="alert" data-testid="credentials-failed">
              Couldn't load this sandbox’s credentials: {p.problem.text}{' '}
              <Button variant="secondary" onClick={p.onRetry} disabled={p.retrying}>Try again</Button>
            </div>
          ) : (
            <p className={styles.note} aria-busy="true" data-testid="credentials-loading">Loading the credentials…</p>
          )}
          {p.transport === 'api' && c && !p.freshToken ? (
            <p className={styles.note} data-testid="token-not-readable">
              The token is stored hashed and cannot be shown again. Above are its last four characters, not the value. If you no longer have it, press <b>Reset credentials</b> to create a new one. The old token stops working immediately.
            </p>
          ) : null}
          <h2 className={styles.heading}>Code samples</h2>
          <CodeSampleBox language={p.language} onLanguage={p.onLanguage}
            code={p.transport === 'smtp' ? smtpSample(p.language, c, p.sandbox.name) : apiSample(p.language, c, p.freshToken)} />
        </>
      ) : null}
    </div>
  );
}
