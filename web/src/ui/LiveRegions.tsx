// The page's two live regions, mounted once at the root so that they exist
// before anything is said in them (see announcer.ts).
import { useAnnounced } from './announcer';

export function LiveRegions() {
  const { status, alert } = useAnnounced();
  return (
    <>
      <div role="status" className="ov-visually-hidden" data-testid="live-status">{status}</div>
      <div role="alert" className="ov-visually-hidden" data-testid="live-alert">{alert}</div>
    </>
  );
}
