// The rail's fetch-older button and its note. The state starts again from idle
// whenever the chosen address changes.
import { useEffect, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { useApp } from '../frame/appStore';
import { Icon } from '../ui';
import { fetchOlderRound, type OlderState } from './olderMail';
import { calendarListKey } from './useCalendarMail';
import styles from './CalendarRail.module.css';

const texts: Record<OlderState, string> = {
  idle: 'calendar.older',
  busy: 'calendar.olderBusy',
  done: 'calendar.olderDone',
  offline: 'calendar.olderOffline',
};

export function FetchOlder({ sources }: { sources: string[] }) {
  const accountId = useApp((s) => s.accountId);
  const client = useQueryClient();
  const [state, setState] = useState<OlderState>('idle');
  // A round still running for the address chosen before reports nothing.
  const round = useRef(0);
  useEffect(() => {
    round.current++;
    setState('idle');
  }, [accountId]);

  const run = async () => {
    if (state !== 'idle' && state !== 'offline') return;
    const mine = round.current;
    setState('busy');
    const next = await fetchOlderRound(sources, (folder) => engineApi.loadOlder(accountId, folder));
    if (next !== 'offline') void client.invalidateQueries({ queryKey: [...calendarListKey] });
    if (round.current === mine) setState(next);
  };
  return (
    <div className={styles.older}>
      <button type="button" className={`ornevo-nav-item ov-rail-item ${styles.olderButton}`} data-testid="calendar-older" data-state={state}
        disabled={state === 'busy' || state === 'done'} onClick={() => void run()}>
        <Icon name={state === 'done' ? 'check' : 'download'} size={15} />
        <span>{translate(texts[state])}</span>
      </button>
      <p className={styles.note}>{translate('calendar.note')}</p>
    </div>
  );
}
