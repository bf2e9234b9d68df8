// The state of a recurring send as a coloured badge.
import { Badge } from '../ui';
import { badgeKind, statusText } from './display';

export function StatusBadge({ status }: { status: string }) {
  return <Badge kind={badgeKind(status)}>{statusText(status)}</Badge>;
}
