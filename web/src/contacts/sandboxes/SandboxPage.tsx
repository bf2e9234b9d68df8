// A sandbox of the workspace: its trapped mail on the left; the integration,
// the message reader and the parts not offered yet on the right.
import { useState } from 'react';
import { appStore } from '../../frame/appStore';
import { Button } from '../../ui';
import { NotYetPanel } from './NotYetPanel';
import { SandboxDialog } from './SandboxDialog';
import { SandboxIntegration } from './SandboxIntegration';
import { TrappedList } from './TrappedList';
import { TrappedReader } from './TrappedReader';
import type { CodeLanguage, Transport } from './sandbox';
import { useSandboxPage, type DetailTab } from './useSandboxPage';
import { usePermissionReason } from '../workspaceUser';
import styles from './SandboxPage.module.css';

const tabs: { id: DetailTab; label: string }[] = [
  { id: 'integration', label: 'Integration' },
  { id: 'message', label: 'Message' },
  { id: 'forwarding', label: 'Forwarding' },
  { id: 'access', label: 'Access rights' },
];

export function SandboxPage({ sandboxId }: { sandboxId: string }) {
  const page = useSandboxPage(sandboxId);
  const reason = usePermissionReason('manage:sandboxes', 'change a sandbox or its trapped mail');
  const [transport, setTransport] = useState<Transport>('smtp');
  const [language, setLanguage] = useState<CodeLanguage>('cURL');
  const [creating, setCreating] = useState(false);
  const s = page.active;

  let body = null;
  if (page.sandboxes && page.sandboxes.length === 0) {
    body = (
      <div className={styles.first} data-testid="first-sandbox-panel">
        <h2 className={styles.firstTitle}>Trap your first email</h2>
        <p>A sandbox is a fake mail destination you point a project at. Everything that project sends lands here instead of reaching a real person. No delivery, no bounce, no effect on your sending reputation.</p>
        <p>Create one, then connect your project: copy its SMTP host and credentials into your project’s mail settings, or post to it over the JSON API with the same body the real send endpoint takes.</p>
        <Button icon="plus" disabled={reason !== null} disabledReason={reason} onClick={() => setCreating(true)} data-testid="first-sandbox-create">New sandbox</Button>
      </div>
    );
  } else if (s) {
    body = (
      <>
        <div className={styles.header}>
          <h1 className={styles.title} data-testid="sandbox-title">{s.name}</h1>
          <span className={styles.total}>Total messages: {s.total}</span>
        </div>
        <div className={styles.tabs} role="tablist" aria-label="Sandbox">
          {tabs.map((t) => (
            <button key={t.id} type="button" role="tab" aria-selected={page.tab === t.id} className={styles.tab} data-testid={`tab-${t.id}`} onClick={() => page.setTab(t.id)}>{t.label}</button>
          ))}
        </div>
        {page.tab === 'integration' ? (
          <SandboxIntegration sandbox={s} credentials={page.credentials} freshToken={page.freshToken} transport={transport} onTransport={setTransport}
            language={language} onLanguage={setLanguage} onReset={() => void page.resetCredentials()} reason={reason}
            problem={page.credentialsProblem} onRetry={page.retryCredentials} retrying={page.credentialsBusy} />
        ) : null}
        {page.tab === 'message' ? <TrappedReader page={page} reason={reason} /> : null}
        {page.tab === 'forwarding' ? <NotYetPanel title="Forwarding" text="Copying every trapped message to one verified real address, and forwarding a single message on demand, is not available yet." /> : null}
        {page.tab === 'access' ? <NotYetPanel title="Access rights" text="Sharing a sandbox with a teammate as Developer or Viewer is not available yet." /> : null}
      </>
    );
  }

  return (
    <div className={styles.page} data-testid="sandbox-page">
      {s ? <TrappedList page={page} sandbox={s} reason={reason} /> : null}
      <section className={styles.detail} data-testid="sandbox-detail">
        {!s && page.error ? <p className={styles.error} role="alert">{page.error}</p> : null}
        {body}
      </section>
      {creating ? (
        <SandboxDialog onClose={() => setCreating(false)} onCreated={(id) => {
          setCreating(false);
          void page.created(id).then(() => {
            if (id) appStore.getState().set({ sandboxId: id });
          });
        }} />
      ) : null}
    </div>
  );
}
