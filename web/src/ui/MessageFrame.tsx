// The sandboxed frame a message body is drawn in: no script of the message
// runs (the frame's policy admits only its own script, by hash), nothing loads
// that the sources below do not allow, and links, pictures and the height are
// reported to the pane as messages.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useDarkTheme } from '../shared/useDarkTheme';
import { translate } from '../catalog/catalog';
import { partUrlBase } from '../bridge/engineApi';
import { inShell } from '../bridge/shell';
import frameScript from './frame-script.js?raw';
import { rememberHeight, rememberedHeight } from './frameHeights';

import { readFrameMessage } from './frameMessage';
import styles from './MessageFrame.module.css';

export const devhostImageSources = ['http://127.0.0.1:1430', 'http://localhost:1430'];

export function imageSources(remoteAllowed: boolean, templateAssets: string | null): string[] {
  const sources = ["data:", 'ov-part:', 'http://ov-part.localhost', 'https://ov-part.localhost', ...devhostImageSources];
  if (typeof location !== 'undefined' && location.origin.startsWith('http')) sources.push(location.origin);
  if (templateAssets) sources.push(templateAssets);
  if (remoteAllowed) sources.push('https:', 'http:');
  return sources;
}

const lightCss = `html,body{margin:0;padding:0;background:#fff;color:#14161b;font:14px/1.6 Inter,ui-sans-serif,system-ui,-apple-system,"Segoe UI",sans-serif;overflow-wrap:anywhere;word-break:break-word}
#ov-root{display:flow-root}img{max-width:100%;height:auto}img[src]{cursor:zoom-in}a img{cursor:pointer}table{max-width:100%}
img:not([src]){display:inline-block;min-width:16px;min-height:16px;background:#eef0f4;border-radius:3px}pre{white-space:pre-wrap}a{color:#1795cf}`;
const darkCss = `html,body{background:#15171b;color:#e4e6eb}img:not([src]){background:#2a2d34}a{color:#4fb4e6}blockquote{border-color:#3a3e47!important}`;

export function frameDocument(html: string, dark: boolean, sources: string[]): string {
  const policy = `default-src 'none'; script-src ${__OV_FRAME_SCRIPT_HASH__}; style-src 'unsafe-inline'; img-src ${sources.join(' ')}; font-src data:`;
  return `<!doctype html><html${dark ? ' class="ov-dark"' : ''}><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${policy}">` +
    `<style>${lightCss}${dark ? darkCss : ''}</style></head><body><div id="ov-root">${html}</div><script>${frameScript}</script></body></html>`;
}

// A frame sandboxed without its own origin is, in Chromium, drawn by a
// process kept for such frames, started only when the first one appears: a
// fifth of a second between the first message's frame and its body, paid on
// every fresh page. One blank frame of the same sandbox, hidden and kept for
// the page's life, has that process running before a message is opened. The
// desktop window's WebKit draws every frame in the page's own process, where
// the blank frame would only hold a document (and its script world) for the
// page's life, so it is made only outside it.
let warmFrame: HTMLIFrameElement | null = null;

export function warmMessageFrames(): void {
  if (inShell || warmFrame?.isConnected || typeof document === 'undefined') return;
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.setAttribute('aria-hidden', 'true');
  frame.setAttribute('data-testid', 'message-frame-warm');
  frame.tabIndex = -1;
  frame.srcdoc = '<!doctype html><title></title>';
  frame.style.cssText = 'position:fixed;left:0;top:0;width:0;height:0;border:0;visibility:hidden;pointer-events:none';
  document.body.append(frame);
  warmFrame = frame;
}

// What the desktop window's first message frame pays that later ones do not:
// its font stack looked up in the system's fonts (the frame has no faces of
// its own), about 15 ms on the first frame of a start and none after, since
// its WebKit keeps one font cache for the page and its frames. One frame of
// the same document and a line of text, laid out once at idle and then
// removed, pays that before anyone opens a message and holds nothing once it
// is gone. Chromium draws these frames in a process of their own, kept
// running by the blank frame above; there this one showed no gain.
let warmedDocument = false;

export function warmMessageFrameDocument(): void {
  if (!inShell || warmedDocument || typeof document === 'undefined') return;
  warmedDocument = true;
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.setAttribute('aria-hidden', 'true');
  frame.setAttribute('data-testid', 'message-frame-warm-document');
  frame.tabIndex = -1;
  frame.srcdoc = frameDocument('<p>Ornevo Mail</p>', false, imageSources(false, null));
  frame.style.cssText = 'position:fixed;left:-10000px;top:0;width:320px;height:40px;border:0;visibility:hidden;pointer-events:none';
  // Its load comes once the document's script has laid it out (it measures the height).
  frame.addEventListener('load', () => frame.remove(), { once: true });
  document.body.append(frame);
}

interface MessageFrameProps {
  html: string;
  desk: string;
  imagesAllowed: boolean;
  onLink?: (href: string) => void;
  onImage?: (src: string) => void;
  testId?: string;
  /** Which body this is (a message's id): one shown again starts at the height it last had. */
  sizeKey?: string;
}

export function MessageFrame({ html, desk, imagesAllowed, onLink, onImage, testId = 'message-frame', sizeKey }: MessageFrameProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  const heightKey = sizeKey === undefined ? undefined : `${sizeKey}|${imagesAllowed ? 'pictures' : 'none'}`;
  // The height the frame enters the document with. Its reports set the box
  // directly, not through a render: the first comes as the body is first
  // drawn, and a state change there waits for React's scheduler behind the
  // pane's own work before the resize can be laid out. React never writes the
  // height again, since this value does not change.
  const [firstHeight] = useState(() => rememberedHeight(heightKey));
  const dark = useDarkTheme();
  const base = partUrlBase(desk);
  const srcDoc = useMemo(() => {
    const body = base === 'ov-part://' ? html : html.split('ov-part://').join(base);
    return frameDocument(body, dark, imageSources(imagesAllowed, null));
  }, [html, dark, base, imagesAllowed]);
  const handlers = useRef({ onLink, onImage, heightKey });
  handlers.current = { onLink, onImage, heightKey };

  useEffect(() => {
    const onMessage = (e: MessageEvent) => {
      if (!frame.current || e.source !== frame.current.contentWindow) return;
      const m = readFrameMessage(e.data);
      if (!m) return;
      if (m.kind === 'height') {
        const px = Math.max(60, Math.ceil(m.px));
        rememberHeight(handlers.current.heightKey, px);
        frame.current.style.height = `${px}px`;
      }
      else if (m.kind === 'link') handlers.current.onLink?.(m.href);
      else handlers.current.onImage?.(m.src);
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, []);

  return (
    <iframe className={styles.iframe} ref={frame} title={translate('pane.body')} sandbox="allow-scripts" srcDoc={srcDoc} data-testid={testId}
      style={{ height: firstHeight, background: dark ? '#15171b' : '#fff' }} />
  );
}
