// A PDF's pages, drawn one at a time as they come near the view and cleared
// again when they move far away, so a long document holds only a few canvases.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../catalog/catalog';
import type { OpenedPdf } from '../pdf/pdfRender';
import { NoPreview } from './NoPreview';
import styles from './PdfPreview.module.css';

export const pdfPageLimit = 100;
const MAX_WIDTH = 860;
const MIN_WIDTH = 240;
const NEAR_MARGIN = '600px 0px';

export function PdfPreview({ bytes }: { bytes: ArrayBuffer }) {
  const box = useRef<HTMLDivElement>(null);
  const [doc, setDoc] = useState<{ pdf: OpenedPdf; width: number } | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let gone = false;
    let opened: OpenedPdf | null = null;
    setDoc(null);
    setFailed(false);
    import('../pdf/pdfRender')
      .then((m) => m.openPdf(bytes))
      .then((pdf) => {
        if (gone) return void pdf.close();
        opened = pdf;
        const room = (box.current?.clientWidth ?? MAX_WIDTH) - 48;
        setDoc({ pdf, width: Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, room)) });
      })
      .catch(() => {
        if (!gone) setFailed(true);
      });
    return () => {
      gone = true;
      if (opened) void opened.close();
    };
  }, [bytes]);

  useEffect(() => {
    const el = box.current;
    if (!doc || !el) return;
    const canvases = [...el.querySelectorAll<HTMLCanvasElement>('canvas[data-page]')];
    const wanted = new Set<number>();
    const drawn = new Set<number>();
    let chain = Promise.resolve();
    let stopped = false;
    const step = (work: () => Promise<void> | void) => {
      chain = chain.then(work).catch(() => {
        if (!stopped) setFailed(true);
        stopped = true;
      });
    };
    const want = (page: number) => {
      wanted.add(page);
      step(async () => {
        if (stopped || !wanted.has(page) || drawn.has(page)) return;
        await doc.pdf.render(page, canvases[page - 1], doc.width);
        drawn.add(page);
      });
    };
    const drop = (page: number) => {
      wanted.delete(page);
      step(() => {
        if (stopped || wanted.has(page) || !drawn.has(page)) return;
        const canvas = canvases[page - 1];
        canvas.width = 0;
        canvas.height = 0;
        drawn.delete(page);
      });
    };
    if (typeof IntersectionObserver === 'undefined') {
      want(1);
      if (canvases.length > 1) want(2);
      return () => {
        stopped = true;
      };
    }
    const root = el.closest('[data-scroll-root]');
    const watch = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const page = Number((entry.target as HTMLElement).dataset.page);
          if (entry.isIntersecting) want(page);
          else if (wanted.has(page)) drop(page);
        }
      },
      { root, rootMargin: NEAR_MARGIN },
    );
    for (const canvas of canvases) watch.observe(canvas);
    return () => {
      stopped = true;
      watch.disconnect();
    };
  }, [doc]);

  if (failed) return <NoPreview text={translate('files.pdf.failed')} />;
  const total = doc?.pdf.pages ?? 0;
  const shown = Math.min(total, pdfPageLimit);
  return (
    <div ref={box} className={styles.pdf} data-testid="file-pdf" data-pages={doc ? total : undefined}>
      {Array.from({ length: shown }, (_, i) => (
        <figure key={i} className={styles.page}>
          {/* No backing store until the page is drawn: a canvas's default is 300 × 150 pixels. */}
          <canvas data-page={i + 1} width={0} height={0} className={styles.canvas} style={{ width: doc?.width, height: doc ? Math.round(doc.width * 1.414) : undefined }} />
          <figcaption className={styles.caption}>{translate('files.pdf.page', { page: i + 1, pages: total })}</figcaption>
        </figure>
      ))}
    </div>
  );
}
