// The engine's error record as the page receives it, and how screens show it:
// they show `message` and branch on `code` alone.
export interface CoreError {
  code: string;
  message: string;
  kind?: 'Network' | 'Auth' | 'RateLimited' | 'Validation' | 'Refused' | 'Server' | string;
  fields?: string[];
  detail?: unknown;
  retryAfterMs?: number | null;
}

/** Any object with both `code` and `message` counts as an error record. */
export function isCoreError(value: unknown): value is CoreError {
  return typeof value === 'object' && value !== null && 'code' in value && 'message' in value;
}

export function errorText(value: unknown): string {
  if (isCoreError(value)) return String(value.message);
  if (value instanceof Error) return value.message;
  return String(value);
}
