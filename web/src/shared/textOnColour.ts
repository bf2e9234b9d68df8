// The text colour for letters drawn on a colour the service or a user chose
// (a company's mark): white, as the marks are drawn, wherever white reads
// (4.5:1, the figure for small text); on a colour too light for that, black
// or white, whichever stands out more.
const WHITE = '#fff';
const BLACK = '#000';

function rgbOf(colour: string): [number, number, number] | null {
  const text = colour.trim().toLowerCase();
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})([0-9a-f]{2})?$/.exec(text);
  if (hex) {
    const h = hex[1].length === 3 ? [...hex[1]].map((c) => c + c).join('') : hex[1];
    return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
  }
  const rgb = /^rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)/.exec(text);
  return rgb ? [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])] : null;
}

const channel = (v: number) => {
  const x = Math.min(255, v) / 255;
  return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
};

/** WCAG relative luminance of a hex or rgb() colour; null for anything else. */
export function relativeLuminance(colour: string): number | null {
  const rgb = rgbOf(colour);
  if (!rgb) return null;
  return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2]);
}

/** '#fff' or '#000' for text on `colour`; white for a colour that cannot be read (a CSS variable, a name). */
export function textOnColour(colour: string): string {
  const l = relativeLuminance(colour);
  if (l === null) return WHITE;
  const onWhite = 1.05 / (l + 0.05);
  const onBlack = (l + 0.05) / 0.05;
  return onWhite >= 4.5 || onWhite >= onBlack ? WHITE : BLACK;
}
