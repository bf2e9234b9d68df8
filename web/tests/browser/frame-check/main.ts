// A test page that draws hostile message bodies with the interface's own frame
// document (the same function, script and policy as the reading pane).
import { frameDocument, imageSources } from '../../../src/ui/MessageFrame';

declare global {
  interface Window {
    renderFrames(payloads: string[], dark: boolean): void;
    frameHeights: Record<number, number>;
  }
}

window.frameHeights = {};
window.addEventListener('message', (e) => {
  const frames = [...document.querySelectorAll('iframe')];
  const index = frames.findIndex((f) => f.contentWindow === e.source);
  const data = e.data as { ov?: string; kind?: string; px?: number };
  if (index >= 0 && data?.ov === 'ov-mail-body' && data.kind === 'height') window.frameHeights[index] = data.px ?? 0;
});

window.renderFrames = (payloads, dark) => {
  const host = document.getElementById('frames')!;
  host.textContent = '';
  for (const payload of payloads) {
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.srcdoc = frameDocument(payload, dark, imageSources(false, null));
    frame.style.cssText = 'width:400px;height:120px;border:1px solid #ccc';
    host.appendChild(frame);
  }
};
