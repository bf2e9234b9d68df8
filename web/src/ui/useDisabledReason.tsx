// Attributes, style and description for a control that is disabled for a stated reason.
import { useId, type CSSProperties } from 'react';

export function useDisabledReason(reason?: string | null) {
  const id = useId();
  if (!reason) return null;
  return {
    attributes: { 'aria-disabled': true as const, 'aria-describedby': id, title: reason },
    style: { cursor: 'not-allowed', opacity: 0.6 } as CSSProperties,
    description: (
      <span id={id} className="ov-visually-hidden">
        {reason}
      </span>
    ),
    guard: <T,>(_handler: T) => undefined,
  };
}
