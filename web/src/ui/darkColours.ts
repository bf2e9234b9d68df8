// The colour rules of the dark adapter: light backgrounds are turned dark (near
// white ones become transparent), and text that would lose contrast against
// what surrounds it is lightened. The message frame's script holds the same
// rules in plain script form, since it runs inside its frame.

export interface Rgba { r: number; g: number; b: number; a: number }

export function parseColour(text: string | null | undefined): Rgba | null {
  const m = /^rgba?\((.*)\)$/.exec(String(text ?? '').trim());
  if (!m) return null;
  const parts = m[1].split(/[\s,/]+/).filter(Boolean);
  if (parts.length < 3) return null;
  let a = 1;
  if (parts.length > 3) {
    a = parts[3].endsWith('%') ? parseFloat(parts[3]) / 100 : parseFloat(parts[3]);
    if (!Number.isFinite(a)) a = 1;
  }
  return { r: +parts[0], g: +parts[1], b: +parts[2], a };
}

function channel(v: number): number {
  const x = v / 255;
  return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
}

export function luminance(c: Rgba): number {
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

export function contrast(a: Rgba, b: Rgba): number {
  const x = luminance(a);
  const y = luminance(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

function hsl(c: Rgba): { h: number; s: number; l: number } {
  const r = c.r / 255, g = c.g / 255, b = c.b / 255;
  const max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2;
  let h = 0, s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  return { h, s, l };
}

function rgb(h: number, s: number, l: number, a: number): Rgba {
  const f = (p: number, q: number, t0: number) => {
    let t = t0;
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  let r: number, g: number, b: number;
  if (s === 0) r = g = b = l;
  else {
    const q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    r = f(p, q, h + 1 / 3);
    g = f(p, q, h);
    b = f(p, q, h - 1 / 3);
  }
  return { r: Math.round(r * 255), g: Math.round(g * 255), b: Math.round(b * 255), a };
}

export function cssColour(c: Rgba): string {
  return `rgba(${c.r}, ${c.g}, ${c.b}, ${c.a})`;
}

const fallbackSurround: Rgba = { r: 24, g: 26, b: 31, a: 1 };

/** A light background's dark form ("transparent" for near white), or null when it stays. */
export function darkBackground(bg: Rgba): { css: string; surround: Rgba | null } | null {
  if (bg.a <= 0 || luminance(bg) <= 0.35) return null;
  const x = hsl(bg);
  if (x.s < 0.15 && x.l > 0.93) return { css: 'transparent', surround: null };
  const dark = rgb(x.h, x.s * 0.6, 0.1 + (1 - x.l) * 0.75, bg.a);
  return { css: cssColour(dark), surround: bg.a >= 0.5 ? dark : null };
}

/** Text lightened until it reads on a dark surround, or null when it already does. */
export function readableText(fg: Rgba, surround: Rgba): string | null {
  if (luminance(surround) >= 0.2 || contrast(fg, surround) >= 4.5) return null;
  const y = hsl(fg);
  let next = rgb(y.h, y.s, Math.min(0.9, Math.max(0.65, 1 - y.l)), fg.a);
  if (contrast(next, surround) < 4.5) next = rgb(y.h, Math.min(0.5, y.s), 0.85, fg.a);
  return cssColour(next);
}

const skipped = new Set(['SCRIPT', 'STYLE', 'HEAD', 'META', 'TITLE', 'LINK', 'BASE', 'IMG', 'PICTURE', 'VIDEO', 'BR']);

/** Runs the rules over every element of a document (measured first, then written, so styles are read once). */
export function darkenDocument(doc: Document, baseColour: Rgba | null): void {
  const view = doc.defaultView;
  if (!view) return;
  let base = baseColour ?? parseColour(view.getComputedStyle(doc.documentElement).backgroundColor);
  if (!base || base.a < 1) base = fallbackSurround;
  const around = new Map<Element, Rgba>();
  const changes: [HTMLElement, string | null, string | null][] = [];
  for (const el of Array.from(doc.getElementsByTagName('*'))) {
    if (skipped.has(el.tagName) || !('style' in el) || el.namespaceURI !== 'http://www.w3.org/1999/xhtml') continue;
    const style = view.getComputedStyle(el);
    let surround = (el.parentElement && around.get(el.parentElement)) || base;
    const bg = parseColour(style.backgroundColor);
    let bgCss: string | null = null;
    if (bg && bg.a > 0) {
      const dark = darkBackground(bg);
      if (dark) {
        bgCss = dark.css;
        if (dark.surround) surround = dark.surround;
      } else if (bg.a >= 0.5) surround = bg;
    }
    const fg = parseColour(style.color);
    const fgCss = fg ? readableText(fg, surround) : null;
    around.set(el, surround);
    if (bgCss || fgCss) changes.push([el as HTMLElement, bgCss, fgCss]);
  }
  for (const [el, bgCss, fgCss] of changes) {
    if (bgCss) el.style.setProperty('background-color', bgCss, 'important');
    if (fgCss) el.style.setProperty('color', fgCss, 'important');
  }
}
