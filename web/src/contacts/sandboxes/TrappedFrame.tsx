// A trapped message's HTML as its sender wrote it, in a frame where nothing
// runs: the sandbox leaves out scripts and forms, so the page is only drawn.
// It is same-origin with the page so that the page can measure and darken it.
// Its links open a new window, which the shell never makes: it hands their
// address to the system browser. Where the engine lets the page hear clicks
// in a frame without scripts (Chromium), the page sends the link to the same
// place itself; WebKit runs no listener there and leaves it to the shell.
import { useEffect, useRef, useState } from 'react';
import { useDarkTheme } from '../../shared/useDarkTheme';
import { openExternal } from '../../bridge/engineApi';
import { adaptFrameToDark } from '../../ui/adaptFrameToDark';
import { withBaseTarget } from './sandbox';
import styles from './TrappedFrame.module.css';

const outward = /^(https?:|mailto:)/i;

/** No allow-scripts, no allow-forms: nothing of the message runs or submits. */
const trappedFrameSandbox = 'allow-same-origin allow-popups allow-popups-to-escape-sandbox';

export function TrappedFrame({ html }: { html: string }) {
  const dark = useDarkTheme();
  return <FrameBody key={dark ? 'dark' : 'light'} html={html} />;
}

function FrameBody({ html }: { html: string }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const [height, setHeight] = useState(320);

  useEffect(() => {
    const el = frame.current;
    if (!el) return;
    let observer: ResizeObserver | null = null;
    const measure = () => {
      const doc = el.contentDocument;
      if (!doc?.documentElement) return;
      const content = Math.ceil(Math.max(doc.documentElement.getBoundingClientRect().height, doc.documentElement.scrollHeight, doc.body?.scrollHeight ?? 0));
      const room = window.innerHeight - el.getBoundingClientRect().top - 32;
      setHeight(Math.max(160, content + 4, room));
    };
    const onClick = (e: MouseEvent) => {
      // The target belongs to the frame's own realm, where `instanceof Element` of this page fails.
      const node = e.target as Node | null;
      const link = node && node.nodeType === Node.ELEMENT_NODE ? (node as Element).closest('a[href]') : node?.parentElement?.closest('a[href]') ?? null;
      if (!link) return;
      e.preventDefault();
      const href = link.getAttribute('href') ?? '';
      if (outward.test(href.trim())) void openExternal(href.trim()).catch(() => {});
    };
    const onLoad = () => {
      const doc = el.contentDocument;
      if (!doc) return;
      for (const a of doc.querySelectorAll('a[href]')) {
        a.setAttribute('target', '_blank');
        a.setAttribute('rel', 'noopener noreferrer');
      }
      doc.addEventListener('click', onClick, true);
      doc.addEventListener('auxclick', onClick, true);
      adaptFrameToDark(el);
      measure();
      observer?.disconnect();
      observer = new ResizeObserver(measure);
      if (doc.body) observer.observe(doc.body);
    };
    el.addEventListener('load', onLoad);
    window.addEventListener('resize', measure);
    if (el.contentDocument?.readyState === 'complete' && el.contentDocument.body?.childNodes.length) onLoad();
    return () => {
      el.removeEventListener('load', onLoad);
      window.removeEventListener('resize', measure);
      observer?.disconnect();
    };
  }, [html]);

  return (
    <iframe ref={frame} className={styles.frame} title="Trapped message" data-testid="message-html" sandbox={trappedFrameSandbox}
      srcDoc={withBaseTarget(html)} style={{ height }} />
  );
}
