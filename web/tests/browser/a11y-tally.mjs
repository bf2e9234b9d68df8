// Sums the per-state counts the axe checks write under OV_A11Y_TALLY:
// `node tests/browser/a11y-tally.mjs FILE`.
import { readFileSync } from 'node:fs';

const lines = readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
const sum = { critical: 0, serious: 0, moderate: 0, minor: 0 };
const rules = {};
for (const l of lines) {
  for (const k of Object.keys(sum)) sum[k] += l[k] ?? 0;
  for (const [r, n] of Object.entries(l.rules)) rules[r] = (rules[r] ?? 0) + n;
}
console.log(`${lines.length} states; critical / serious / moderate / minor: ${sum.critical} / ${sum.serious} / ${sum.moderate} / ${sum.minor}`);
for (const [r, n] of Object.entries(rules).sort((a, b) => b[1] - a[1])) console.log(`  ${r}: ${n}`);
