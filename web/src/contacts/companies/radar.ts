// The geometry of the what-they-do radar chart: eight axes clockwise from straight up, values
// scaled to the maximum, and an empty hub in the labelled drawings so small scores stay visible.

export interface RadarEntry { label: string; short: string; value: number }

export interface RadarShape {
  width: number;
  height: number;
  radius: number;
  dot: number;
  labelled: boolean;
  wide: boolean;
  /** Extra distance of a label beyond the rim, and the label's line height. */
  labelGap: number;
  lineHeight: number;
}

export const wideShape: RadarShape = { width: 520, height: 330, radius: 118, dot: 4, labelled: true, wide: true, labelGap: 16, lineHeight: 14 };
export const narrowShape: RadarShape = { width: 340, height: 300, radius: 96, dot: 4, labelled: true, wide: false, labelGap: 12, lineHeight: 18 };
export const smallShape = (side: number): RadarShape => ({ width: side, height: side, radius: side / 2 - 6, dot: 2.5, labelled: false, wide: false, labelGap: 0, lineHeight: 0 });

const round = (n: number): number => Math.round(n * 10) / 10;
export const axisAngle = (i: number, count = 8): number => -Math.PI / 2 + (i * 2 * Math.PI) / count;

export function scaleMax(values: readonly number[], max?: number): number {
  if (max !== undefined && max > 0) return max;
  return Math.max(1, ...values);
}

export interface RadarPoint { x: number; y: number }

export interface RadarDrawing {
  cx: number;
  cy: number;
  rings: number[];
  hub: number;
  spokes: { from: RadarPoint; to: RadarPoint }[];
  polygon: string | null;
  dots: (RadarPoint & { index: number })[];
  ticks: (RadarPoint & { text: string })[];
  labels: { x: number; y: number; anchor: 'middle' | 'start' | 'end'; lines: string[]; dim: boolean }[];
}

/** Every coordinate of one drawing, rounded to a tenth. */
export function radarDrawing(entries: readonly RadarEntry[], shape: RadarShape, max?: number, ticks = false): RadarDrawing {
  const cx = shape.width / 2;
  const cy = shape.height / 2;
  const top = scaleMax(entries.map((e) => e.value), max);
  const hubShare = shape.labelled ? 0.16 : 0;
  const hub = shape.radius * hubShare;
  const at = (i: number, r: number): RadarPoint => ({ x: round(cx + r * Math.cos(axisAngle(i, entries.length))), y: round(cy + r * Math.sin(axisAngle(i, entries.length))) });
  const radiusOf = (value: number): number => {
    const v = Math.min(1, Math.max(0, value / top));
    return shape.radius * (hubShare + (1 - hubShare) * v);
  };
  const points = entries.map((e, i) => ({ ...at(i, radiusOf(e.value)), index: i }));
  const any = entries.some((e) => e.value > 0);
  const labels = shape.labelled
    ? entries.map((e, i) => {
      const a = axisAngle(i, entries.length);
      const cos = Math.cos(a);
      const p = at(i, shape.radius + shape.labelGap);
      const anchor: 'middle' | 'start' | 'end' = Math.abs(cos) < 0.2 ? 'middle' : cos > 0 ? 'start' : 'end';
      const lines = shape.wide
        ? [...e.label.split(' & ').map((part, k) => (k > 0 ? `& ${part}` : part)), String(e.value)]
        : [`${e.short} ${e.value}`];
      return { x: p.x, y: p.y, anchor, lines, dim: e.value === 0 };
    })
    : [];
  return {
    cx,
    cy,
    rings: [0.25, 0.5, 0.75, 1].map((f) => round(shape.radius * f)),
    hub: round(hub),
    spokes: entries.map((_, i) => ({ from: at(i, hub), to: at(i, shape.radius) })),
    polygon: any ? points.map((p) => `${p.x},${p.y}`).join(' ') : null,
    dots: shape.labelled ? points : points.filter((p) => entries[p.index].value > 0),
    ticks: shape.labelled && ticks ? [0, 0.25, 0.5, 0.75, 1].map((f) => ({ ...at(0, radiusOf(top * f)), text: String(Math.round(top * f)) })) : [],
    labels,
  };
}
