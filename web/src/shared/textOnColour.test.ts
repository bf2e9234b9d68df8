import { describe, expect, it } from 'vitest';
import { relativeLuminance, textOnColour } from './textOnColour';

describe('textOnColour', () => {
  it.each([
    ['#000000', '#fff'],
    ['#1f2937', '#fff'],
    ['#6d28d9', '#fff'],
    ['#0b7a4b', '#fff'],
    ['#1795cf', '#000'],
    ['#f59e0b', '#000'],
    ['#ffeb3b', '#000'],
    ['#fff', '#000'],
    ['#FACC15', '#000'],
    ['rgb(220, 38, 38)', '#fff'],
    ['#22c55e80', '#000'],
    ['var(--c-accent)', '#fff'],
    ['', '#fff'],
    ['tomato', '#fff'],
  ])('on %s: %s', (colour, text) => {
    expect(textOnColour(colour)).toBe(text);
  });
  it('reads luminance as WCAG does', () => {
    expect(relativeLuminance('#fff')).toBeCloseTo(1);
    expect(relativeLuminance('#000')).toBe(0);
    expect(relativeLuminance('#808080')).toBeCloseTo(0.2159, 3);
    expect(relativeLuminance('nope')).toBeNull();
  });
});
