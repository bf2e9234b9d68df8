import { describe, expect, it } from 'vitest';
import { contrast, darkBackground, parseColour, readableText } from './darkColours';

const surround = { r: 24, g: 26, b: 31, a: 1 };

describe('the dark colour rules', () => {
  it('reads the computed colour forms', () => {
    expect(parseColour('rgb(1, 2, 3)')).toEqual({ r: 1, g: 2, b: 3, a: 1 });
    expect(parseColour('rgba(1, 2, 3, 0.5)')).toEqual({ r: 1, g: 2, b: 3, a: 0.5 });
    expect(parseColour('rgb(1 2 3 / 50%)')).toEqual({ r: 1, g: 2, b: 3, a: 0.5 });
    expect(parseColour('transparent')).toBeNull();
  });

  it('makes near white transparent, darkens a light tint, and leaves dark ones', () => {
    expect(darkBackground({ r: 255, g: 255, b: 255, a: 1 })).toEqual({ css: 'transparent', surround: null });
    const tint = darkBackground({ r: 255, g: 230, b: 150, a: 1 });
    expect(tint?.css).toMatch(/^rgba\(/);
    expect(tint?.surround && tint.surround.r < 120).toBe(true);
    expect(darkBackground({ r: 20, g: 20, b: 60, a: 1 })).toBeNull();
  });

  it('lightens dark text on a dark surround until it reads, and keeps readable text', () => {
    const fixed = parseColour(readableText({ r: 20, g: 22, b: 27, a: 1 }, surround));
    expect(fixed && contrast(fixed, surround)).toBeGreaterThanOrEqual(4.5);
    expect(readableText({ r: 230, g: 230, b: 230, a: 1 }, surround)).toBeNull();
    expect(readableText({ r: 20, g: 22, b: 27, a: 1 }, { r: 255, g: 255, b: 255, a: 1 })).toBeNull();
  });
});
