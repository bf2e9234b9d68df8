// The what-they-do radar chart in SVG: a wide and a narrow labelled drawing (the style sheet shows
// the one that fits), or a small square one without labels, with a hidden table for screen readers.
import { narrowShape, radarDrawing, smallShape, wideShape, type RadarEntry, type RadarShape } from './radar';
import styles from './RadarChart.module.css';

export interface RadarChartProps {
  entries: RadarEntry[];
  label: string;
  caption: string;
  valueHeading: string;
  testId: string;
  max?: number;
  full?: boolean;
  size?: number;
  ticks?: boolean;
}

function Drawing({ entries, shape, max, ticks, testId, className }: { entries: RadarEntry[]; shape: RadarShape; max?: number; ticks: boolean; testId?: string; className: string }) {
  const d = radarDrawing(entries, shape, max, ticks);
  return (
    <svg className={className} viewBox={`0 0 ${shape.width} ${shape.height}`} width={shape.width} height={shape.height} aria-hidden="true" data-testid={testId}>
      {d.rings.map((r, i) => <circle key={i} className={i === d.rings.length - 1 ? styles.rim : styles.ring} cx={d.cx} cy={d.cy} r={r} />)}
      {d.hub > 0 ? <circle className={styles.ring} cx={d.cx} cy={d.cy} r={d.hub} /> : null}
      {d.spokes.map((s, i) => <line key={i} className={styles.spoke} x1={s.from.x} y1={s.from.y} x2={s.to.x} y2={s.to.y} />)}
      {d.polygon ? <polygon className={styles.area} points={d.polygon} data-testid={testId ? `${testId}-area` : undefined} /> : null}
      {d.ticks.map((t, i) => <text key={i} className={styles.tick} x={t.x + 4} y={t.y}>{t.text}</text>)}
      {d.dots.map((p) => (
        <circle key={p.index} className={styles.dot} cx={p.x} cy={p.y} r={shape.dot}><title>{`${entries[p.index].label}: ${entries[p.index].value}`}</title></circle>
      ))}
      {d.labels.map((l, i) => (
        <text key={i} className={styles.label} x={l.x} y={l.y - ((l.lines.length - 1) * shape.lineHeight) / 2} textAnchor={l.anchor} data-dim={l.dim ? '' : undefined} dominantBaseline="middle">
          {l.lines.map((line, k) => <tspan key={k} x={l.x} dy={k === 0 ? 0 : shape.lineHeight} className={k === l.lines.length - 1 && shape.wide ? styles.value : undefined}>{line}</tspan>)}
        </text>
      ))}
    </svg>
  );
}

export function RadarChart({ entries, label, caption, valueHeading, testId, max, full = false, size = 64, ticks = false }: RadarChartProps) {
  return (
    <figure className={styles.chart} role="img" aria-label={label} data-testid={testId}>
      {full ? (
        <>
          <Drawing entries={entries} shape={wideShape} max={max} ticks={ticks} testId={`${testId}-wide`} className={styles.wide} />
          <Drawing entries={entries} shape={narrowShape} max={max} ticks={ticks} className={styles.narrow} />
        </>
      ) : (
        <Drawing entries={entries} shape={smallShape(size)} max={max} ticks={false} className={styles.small} />
      )}
      <table className={styles.hidden}>
        <caption>{caption}</caption>
        <thead><tr><th scope="col">Category</th><th scope="col">{valueHeading}</th></tr></thead>
        <tbody>{entries.map((e) => <tr key={e.label}><th scope="row">{e.label}</th><td>{e.value}</td></tr>)}</tbody>
      </table>
    </figure>
  );
}
