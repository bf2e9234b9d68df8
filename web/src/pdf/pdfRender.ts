// A PDF held in memory, opened with PDF.js and drawn page by page onto
// canvases within the pixel budget. PDF.js and its worker are loaded with the
// first document opened, as chunks of their own.
import { drawSize } from './budget';

export interface OpenedPdf {
  pages: number;
  render(page: number, canvas: HTMLCanvasElement, cssWidth: number): Promise<void>;
  close(): Promise<void>;
}

type PdfJs = typeof import('pdfjs-dist');
// One worker serves every document: starting a worker (and compiling its
// script) is most of the time a small PDF takes to open.
let shared: { pdfjs: PdfJs; worker: InstanceType<PdfJs['PDFWorker']> } | null = null;

async function loadPdfJs() {
  if (shared && !shared.worker.destroyed) return shared;
  const [pdfjs, url] = await Promise.all([import('pdfjs-dist'), import('./workerUrl')]);
  pdfjs.GlobalWorkerOptions.workerSrc = url.default;
  shared = { pdfjs, worker: new pdfjs.PDFWorker() };
  return shared;
}

export async function openPdf(bytes: ArrayBuffer): Promise<OpenedPdf> {
  const { pdfjs, worker } = await loadPdfJs();
  // PDF.js takes the buffer it is given to its worker; the caller keeps its own.
  const task = pdfjs.getDocument({
    worker,
    data: new Uint8Array(bytes.slice(0)),
    isEvalSupported: false,
    enableXfa: false,
    disableAutoFetch: true,
    disableStream: true,
  });
  const doc = await task.promise;
  return {
    pages: doc.numPages,
    async render(number, canvas, cssWidth) {
      const page = await doc.getPage(number);
      try {
        const size = drawSize(page.getViewport({ scale: 1 }), cssWidth, window.devicePixelRatio);
        canvas.width = size.canvasWidth;
        canvas.height = size.canvasHeight;
        canvas.style.width = `${size.cssWidth}px`;
        canvas.style.height = `${size.cssHeight}px`;
        const context = canvas.getContext('2d');
        if (!context) return;
        await page.render({ canvas, canvasContext: context, viewport: page.getViewport({ scale: size.scale }) }).promise;
      } finally {
        page.cleanup();
      }
    },
    close: () => task.destroy(),
  };
}
