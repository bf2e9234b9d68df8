// Where a pane's flash appears: a status region and an alert region that are
// in the page from the start, so a screen reader that is watching them reads
// each message as it lands (a region inserted with its text already inside is
// often missed). An error (text starting with "!") goes in the alert region.
import { Flash } from './Flash';

export function FlashRegion({ text, onDismiss, action }: { text: string | null; onDismiss: () => void; action?: { label: string; run: () => void } }) {
  const error = text?.startsWith('!') ?? false;
  return (
    <>
      <div role="status" data-testid="flash-status">{text !== null && !error ? <Flash text={text} onDismiss={onDismiss} action={action} /> : null}</div>
      <div role="alert" data-testid="flash-alert">{text !== null && error ? <Flash text={text} onDismiss={onDismiss} action={action} /> : null}</div>
    </>
  );
}
