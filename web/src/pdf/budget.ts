// How large a PDF page is drawn: its CSS size from the asked width, and a
// device scale held so that no page takes more than the pixel budget.

/** Device pixels one drawn page may take (about 32 MB of RGBA). */
export const pixelBudget = 8_000_000;

export interface PageBox { width: number; height: number }

export interface DrawSize {
  /** The scale the page is drawn at, from its size at scale 1. */
  scale: number;
  canvasWidth: number;
  canvasHeight: number;
  cssWidth: number;
  cssHeight: number;
}

// Rounded down, but a product that floating point leaves a hair below a whole
// number (612 × 860/612 = 859.999…) counts as that number.
const floor = (v: number) => Math.floor(v + 1e-6);

export function drawSize(page: PageBox, cssWidth: number, pixelRatio: number | undefined): DrawSize {
  const s = cssWidth / page.width;
  const cssHeight = page.height * s;
  const ratio = pixelRatio && pixelRatio > 0 ? pixelRatio : 1;
  const device = Math.min(ratio, Math.sqrt(pixelBudget / Math.max(1, cssWidth * cssHeight)));
  return {
    scale: s * device,
    canvasWidth: Math.max(1, floor(page.width * s * device)),
    canvasHeight: Math.max(1, floor(page.height * s * device)),
    cssWidth: floor(cssWidth),
    cssHeight: floor(cssHeight),
  };
}
