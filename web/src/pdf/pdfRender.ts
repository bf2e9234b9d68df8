// A PDF held in memory, opened with PDF.js and drawn page by page onto
// canvases within the pixel budget. PDF.js and its worker are loaded with the
// first document opened, as chunks of their own.
import { drawSize } from './budget';

export interface OpenedPdf {
  pages: number;
  render(page: number, canvas: HTMLCanvasElement, cssWidth: number): Promise<void>;
  close(): Promise<void>;
}

export async function openPdf(bytes: ArrayBuffer): Promise<OpenedPdf> {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist'), import('./workerUrl')]);
  pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
  // PDF.js takes the buffer it is given to its worker; the caller keeps its own.
  const task = pdfjs.getDocument({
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
