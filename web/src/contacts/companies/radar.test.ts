import { describe, expect, it } from 'vitest';
import { radarDrawing, smallShape, wideShape } from './radar';

const entries = (values: number[]) => values.map((value, i) => ({ label: i === 0 ? 'Software & SaaS' : `Axis ${i}`, short: `A${i}`, value }));

describe('the radar chart', () => {
  it('points the first axis straight up and keeps a hub in labelled drawings', () => {
    const d = radarDrawing(entries([100, 0, 0, 0, 50, 0, 0, 0]), wideShape, 100);
    // value 100 sits on the rim above the centre; 50 sits at 0.16 + 0.84 × 0.5 of the radius straight down
    expect(d.dots[0]).toMatchObject({ x: 260, y: 165 - 118 });
    expect(d.dots[4]).toMatchObject({ x: 260, y: Math.round((165 + 118 * 0.58) * 10) / 10 });
    expect(d.hub).toBe(18.9);
    expect(d.labels[0]).toMatchObject({ anchor: 'middle', lines: ['Software', '& SaaS', '100'] });
    expect(d.labels[2].anchor).toBe('start');
    expect(d.labels[6].anchor).toBe('end');
    expect(d.labels[1].dim).toBe(true);
  });

  it('scales to the largest value without a maximum, clamps above it, and draws no area without values', () => {
    const d = radarDrawing(entries([20, 40, 0, 0, 0, 0, 0, 0]), smallShape(64));
    expect(d.dots.map((p) => p.index)).toEqual([0, 1]);
    expect(d.dots[1].x).toBeCloseTo(32 + 26 * Math.cos(-Math.PI / 4), 0);
    expect(radarDrawing(entries([0, 0, 0, 0, 0, 0, 0, 0]), wideShape, 100).polygon).toBeNull();
    expect(radarDrawing(entries([150, 0, 0, 0, 0, 0, 0, 0]), wideShape, 100).dots[0].y).toBe(47);
    expect(radarDrawing(entries([80, 0, 0, 0, 0, 0, 0, 0]), wideShape, 100, true).ticks.map((t) => t.text)).toEqual(['0', '25', '50', '75', '100']);
  });
});
