// The full prompt of the saved settings, built by the service when asked: the system prompt and the
// request of each Enrich from website run.
import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { agentSettingsApi } from '../../workspace';
import styles from './settings.module.css';

const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

export function PromptPreview({ dirty, version }: { dirty: boolean; version: number }) {
  const [open, setOpen] = useState(false);
  const accountId = useApp((s) => s.accountId);
  // Read when opened, and again for each saved version of the settings.
  const preview = useQuery({
    queryKey: ['wsPromptPreview', accountId, version],
    queryFn: ({ signal }) => agentSettingsApi.promptPreview({ signal }),
    enabled: open,
    retry: false,
  });
  const state = {
    loading: preview.isFetching && !preview.data,
    error: preview.error ? message(preview.error, 'Could not load the prompt') : null,
    system: preview.data?.system,
    enrichMessage: preview.data?.enrichMessage,
  };
  return (
    <div>
      <button type="button" className={styles.small} aria-expanded={open} data-testid="agent-prompt-toggle" onClick={() => setOpen(!open)}>Preview the full prompt</button>
      {open ? (
        <div className={styles.card}>
          {dirty ? <span className={styles.hint}>This is the prompt for the saved settings — save to see your changes in it.</span> : null}
          {state.loading ? <span className={styles.hint}>Building the prompt…</span> : null}
          {state.error ? <span className={styles.error}>{state.error}</span> : null}
          {state.system !== undefined ? (
            <>
              <span className={styles.label}>System prompt — what the agent and Company AI are told</span>
              <pre className={styles.pre} data-testid="agent-prompt-system">{state.system}</pre>
              <span className={styles.label}>The request of each Enrich from website run — followed by the profile and the pages it read</span>
              <pre className={styles.pre} data-testid="agent-prompt-message">{state.enrichMessage}</pre>
            </>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
