// A template's copy for one person, in an inline frame that never runs script:
// its sandbox admits only the same origin (so the page can adapt it to dark
// mode and read its clicks) and nothing else. A link it holds opens in the
// system browser through the shell, never in a window of this program.
import { useEffect, useRef, useState } from 'react';
import { openExternal } from '../../bridge/engineApi';
import { adaptFrameToDark, isInterfaceDark, watchInterfaceTheme } from '../../ui/adaptFrameToDark';
import styles from './TemplatePreviewFrame.module.css';

// Belt and braces beside the sandbox: the document itself admits no script.
const policy = "default-src 'none'; script-src 'none'; style-src 'unsafe-inline'; img-src https: http: data:; font-src https: data:";

export function previewDocument(html: string): string {
  return `<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${policy}"></head><body style="margin:0">${html}</body></html>`;
}

/** Web and mail links leave for the system's opener; everything else in the frame does nothing. */
export function routeFrameClicks(doc: Document, open: (href: string) => void): void {
  doc.addEventListener(
    'click',
    (e) => {
      const target = e.target;
      const link = target instanceof doc.defaultView!.Element ? target.closest('a') : null;
      if (!link) return;
      e.preventDefault();
      const href = (link.getAttribute('href') ?? '').trim();
      if (/^(https?|mailto):/i.test(href)) open(href);
    },
    true,
  );
  doc.addEventListener('submit', (e) => e.preventDefault(), true);
}

export function TemplatePreviewFrame({ html }: { html: string }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const [dark, setDark] = useState(isInterfaceDark);
  useEffect(() => watchInterfaceTheme(setDark), []);
  const onLoad = () => {
    const f = frame.current;
    const doc = f?.contentDocument;
    if (!f || !doc) return;
    routeFrameClicks(doc, (href) => void openExternal(href).catch(() => {}));
    adaptFrameToDark(f);
  };
  return (
    <iframe key={dark ? 'dark' : 'light'} ref={frame} className={styles.frame} title="Template preview" sandbox="allow-same-origin"
      srcDoc={previewDocument(html)} onLoad={onLoad} data-testid="wtm-preview-template" />
  );
}
