// The open message's thread (built out with the reading pane).
import { useQuery } from '@tanstack/react-query';
import { engineApi } from '../bridge/engineApi';
import { errorText } from '../bridge/errors';
import type { Desk } from '../bridge/desk';
import type { ListActions } from '../frame/events';
import type { DisplayRow } from './grouping';

export function Thread({ id }: { id: string; desk: Desk; rows: DisplayRow[]; actions: ListActions }) {
  const detail = useQuery({ queryKey: ['message', id], queryFn: () => engineApi.openMessage(id) });
  if (detail.isError)
    return (
      <div role="alert" data-testid="thread-error" style={{ margin: 24, fontSize: 13, color: 'var(--c-alert-fg)', background: 'var(--c-error-soft)', borderRadius: 10, padding: '10px 14px' }}>
        {errorText(detail.error)}
      </div>
    );
  return <div data-testid="thread" style={{ flex: 1 }} />;
}
