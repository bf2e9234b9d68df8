// The frame's polite live region: present from the first paint, empty until
// `announce` gives it a text. Each message is a new child, so a repeat is read too.
import { useAnnouncement } from './announce';

export function Announcer() {
  const { text, at } = useAnnouncement();
  return (
    <div role="status" aria-live="polite" className="ov-visually-hidden" data-testid="announcer">
      {text ? <span key={at}>{text}</span> : null}
    </div>
  );
}
