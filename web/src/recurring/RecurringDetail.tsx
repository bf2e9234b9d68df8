// One recurring send: its next sends, people, template, history and actions.
import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { RecurringSend } from '../bridge/recurringTypes';
import { Button, FieldError } from '../ui';
import { DateCard } from './DateCard';
import { RunRow } from './RunRow';
import { StatusBadge } from './StatusBadge';
import { RecipientsPanel } from './RecipientsPanel';
import { TemplatePanel } from './TemplatePanel';
import { lastRunText, runStatusColor, whenText } from './display';
import { detailKey, refreshRecurring, useRecurringDetail } from './queries';
import { recurringStore } from './store';
import styles from './RecurringDetail.module.css';

type Action = 'pause' | 'resume' | 'skip' | 'run' | 'delete';

const asSend = (answer: unknown): RecurringSend | null =>
  answer && typeof answer === 'object' && 'rule' in answer ? (answer as RecurringSend) : null;

function sentText(n: number): string {
  if (n === 0) return translate('recurring.sentNever');
  return n === 1 ? translate('recurring.sentTimes.one') : translate('recurring.sentTimes.other', { count: n });
}

export function RecurringDetail({ accountId, id }: { accountId: string; id: string }) {
  const client = useQueryClient();
  const detail = useRecurringDetail(accountId, id);
  const [running, setRunning] = useState<Action | null>(null);

  if (detail.isError)
    return (
      <div className={styles.detail} data-testid="recurring-detail">
        <FieldError error={errorText(detail.error)} />
        <div><Button variant="secondary" onClick={() => void detail.refetch()}>{translate('action.retry')}</Button></div>
      </div>
    );
  const send = detail.data;
  if (!send) return null;

  const act = async (action: Action, call: () => Promise<unknown>, flash: (changed: RecurringSend | null) => string) => {
    setRunning(action);
    try {
      const changed = asSend(await call());
      recurringStore.getState().set({ flash: flash(changed) });
      if (action === 'delete') {
        recurringStore.getState().set({ selectedId: null });
        client.removeQueries({ queryKey: detailKey(accountId, id), exact: true });
      }
      await refreshRecurring(client, accountId);
    } catch (error) {
      recurringStore.getState().set({ flash: `!${errorText(error)}` });
    } finally {
      setRunning(null);
    }
  };
  const remove = async () => {
    const yes = await confirmDialog(translate('recurring.deleteConfirm', { name: send.name }), translate('recurring.delete'));
    if (yes) await act('delete', () => engineApi.recurringDelete(accountId, id), () => translate('recurring.flash.deleted'));
  };

  const ended = send.status === 'ended';
  const busy = running !== null;
  const zone = send.rule.timezone;
  const lastColour = runStatusColor(send.lastRunStatus);

  return (
    <div className={styles.detail} data-testid="recurring-detail">
      <div className={styles.header}>
        <DateCard at={ended ? null : send.nextRunAt} zone={zone} tone={send.status} width={64} />
        <div className={styles.heading}>
          <div className={styles.titleLine}>
            <h2 className={styles.name}>{send.name}</h2>
            <StatusBadge status={send.status} />
          </div>
          {send.summary ? <div className={styles.summary}>{send.summary}</div> : null}
          <div className={styles.meta}>
            <span>{translate('recurring.from', { address: send.sender.address })}</span>
            <span>·</span>
            <span data-testid="recurring-sent-count">{sentText(send.runCount)}</span>
            {send.lastRunStatus ? (
              <>
                <span className={styles.dot} style={lastColour ? { background: lastColour, borderColor: lastColour } : undefined} />
                <span>{lastRunText(send.lastRunStatus)}</span>
              </>
            ) : null}
          </div>
        </div>
      </div>

      <div className={styles.actions}>
        {!ended && send.status === 'active' ? (
          <Button variant="secondary" icon="clock" disabled={busy}
            onClick={() => void act('pause', () => engineApi.recurringUpdate(accountId, id, { status: 'paused' }), () => translate('recurring.flash.paused'))}>
            {translate('recurring.pause')}
          </Button>
        ) : null}
        {!ended && send.status !== 'active' ? (
          <Button icon="repeat" disabled={busy}
            onClick={() => void act('resume', () => engineApi.recurringUpdate(accountId, id, { status: 'active' }), (c) => translate('recurring.flash.resumed', { when: whenText(c) }))}>
            {translate('recurring.resume')}
          </Button>
        ) : null}
        <Button variant="secondary" icon="arrow" disabled={busy || send.status !== 'active'}
          onClick={() => void act('skip', () => engineApi.recurringSkip(accountId, id), (c) => translate('recurring.flash.skipped', { when: whenText(c) }))}>
          {translate('recurring.skip')}
        </Button>
        <Button variant="secondary" icon="send" disabled={busy || ended}
          onClick={() => void act('run', () => engineApi.recurringRun(accountId, id), () => translate('recurring.flash.sendingNow'))}>
          {translate('recurring.sendNow')}
        </Button>
        <Button variant="secondary" icon="pencil" disabled={busy}
          onClick={() => recurringStore.getState().set({ editor: { mode: 'edit', id }, flash: null })}>
          {translate('recurring.edit')}
        </Button>
        <span className={styles.spacer} />
        <Button variant="secondary" icon="trash2" className={styles.danger} disabled={busy} onClick={() => void remove()}>
          {translate('recurring.delete')}
        </Button>
      </div>

      {send.pausedReason ? (
        <div className={styles.note} role="note">{translate('recurring.pausedBecause', { why: send.pausedReason })}</div>
      ) : !send.template.available ? (
        <div className={styles.note} role="note">{translate('recurring.templateUnavailable')}</div>
      ) : null}

      <section>
        <div className={styles.sectionTitle}>{translate('recurring.upcoming')}</div>
        {send.upcoming.length > 0 && !ended ? (
          <div className={styles.upcoming} data-testid="recurring-detail-upcoming">
            {send.upcoming.slice(0, 5).map((at) => (
              <DateCard key={at} at={at} zone={zone} tone={send.status === 'paused' ? 'paused' : 'active'} width={64} caption />
            ))}
          </div>
        ) : (
          <div className={styles.muted}>{translate(send.status === 'paused' ? 'recurring.status.paused' : 'recurring.noNext')}</div>
        )}
      </section>

      <div className={styles.panels}>
        <RecipientsPanel send={send} />
        <TemplatePanel send={send} />
      </div>

      <section>
        <div className={styles.sectionTitle}>{translate('recurring.history')}</div>
        {send.runs.length === 0 ? (
          <div className={styles.muted}>{translate('recurring.historyEmpty')}</div>
        ) : (
          send.runs.map((run) => <RunRow key={run.id} run={run} zone={zone} />)
        )}
      </section>
    </div>
  );
}
