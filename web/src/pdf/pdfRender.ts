// A PDF held in memory, drawn page by page onto canvases within a pixel budget
// so that a large page on a high-density screen never asks for a canvas that
// exhausts memory. PDF.js and its worker load with the first document opened.

/** Device pixels one rendered page may take (about 32 MB of RGBA). */
export const pixelBudget = 8_000_000;

export interface OpenedPdf {
  pages: number;
  render(page: number, canvas: HTMLCanvasElement, cssWidth: number): Promise<void>;
  close(): Promise<void>;
}

export interface PageSize { width: number; height: number }

/** The canvas and CSS sizes of a page drawn `cssWidth` CSS pixels wide at device ratio `ratio`. */
export function renderSize(page: PageSize, cssWidth: number, ratio: number) {
  const s = cssWidth / page.width;
  const cssHeight = page.height * s;
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const deviceScale = Math.min(r, Math.sqrt(pixelBudget / Math.max(1, cssWidth * cssHeight)));
  return {
    scale: s * deviceScale,
    deviceScale,
    width: Math.max(1, Math.floor(page.width * s * deviceScale)),
    height: Math.max(1, Math.floor(page.height * s * deviceScale)),
    cssWidth: Math.floor(cssWidth),
    cssHeight: Math.floor(cssHeight),
  };
}

export async function openPdf(bytes: ArrayBuffer): Promise<OpenedPdf> {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')]);
  pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
  const doc = await pdfjs.getDocument({
    data: new Uint8Array(bytes.slice(0)),
    isEvalSupported: false,
    enableXfa: false,
    disableAutoFetch: true,
    disableStream: true,
  }).promise;
  return {
    pages: doc.numPages,
    async render(number, canvas, cssWidth) {
      const page = await doc.getPage(number);
      try {
        const base = page.getViewport({ scale: 1 });
        const size = renderSize(base, cssWidth, window.devicePixelRatio);
        canvas.width = size.width;
        canvas.height = size.height;
        canvas.style.width = `${size.cssWidth}px`;
        canvas.style.height = `${size.cssHeight}px`;
        const context = canvas.getContext('2d');
        if (!context) return;
        await page.render({ canvas, canvasContext: context, viewport: page.getViewport({ scale: size.scale }) }).promise;
      } finally {
        page.cleanup();
      }
    },
    close: () => doc.destroy(),
  };
}
