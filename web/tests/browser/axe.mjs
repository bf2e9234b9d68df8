// Runs axe-core (from npm) inside a page and answers its serious and critical
// findings, less the ones listed below as known. The script goes in through
// the debugging protocol, so the page's content security policy stays as it is.
import { appendFileSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Findings the checks accept, each with its reason. `rule` is axe's rule id;
// `where` is matched against the element's markup as axe quotes it and, for
// contrast, `colours` against the pair axe measured ("#ffffff on #1795cf").
// Each is a pair of colours the product's own colour tokens and drawing rules
// fix (or, once, a name the product gives a button); text on a colour that
// comes from data (a label, a sender, a company) takes black or white by that
// colour's lightness, so none is listed.
export const knownFindings = [
  { rule: 'color-contrast', where: /ornevo-btn-primary/, colours: /^#ffffff on (#1795cf|#38b6e8)$/,
    why: 'a primary button: white text on its --c-accent fill (3.36:1 light, 2.32:1 dark)' },
  { rule: 'color-contrast', where: /data-today=""/, colours: /^#ffffff on (#1795cf|#38b6e8)$/,
    why: 'today\'s date in the calendar grid and the small month: white on --c-accent' },
  { rule: 'color-contrast', where: /ornevo-btn-primary/, colours: /^#ffffff on #ff5a4f$/,
    why: 'white text on --c-error in the dark theme (3.07:1): the danger button' },
  { rule: 'color-contrast', where: /_avatar_/, colours: /^#ffffff on #/,
    why: 'white initials on the avatars\' own palette (the account, thread and contact avatars)' },
  { rule: 'color-contrast', where: /data-kind="(green|amber|blue|red)"/, colours: /^(#12924a on #e6f5ec|#c2690a on #fbeed9|#1795cf on #e6f4fb|#d4342a on #fcebe9)$/,
    why: 'a badge in its kind\'s colour on that colour\'s soft background (success, warning, accent and error tokens)' },
  { rule: 'color-contrast', where: /\s<a\s/, colours: /^#1795cf on #ffffff$/,
    why: 'a link in --c-accent on the panel (3.36:1)' },
  { rule: 'label-content-name-mismatch', where: /aria-label="Hide until the next start"/,
    why: 'the update bar\'s "Later" button is named for what it does, "Hide until the next start"' },
];

const measured = (summary) => {
  const m = /foreground color: (#\w+), background color: (#\w+)/.exec(summary ?? '');
  return m ? `${m[1]} on ${m[2]}` : '';
};
const accepted = (k, rule, state, n) => k.rule === rule && (!k.state || k.state.test(state)) && k.where.test(`${n.target} ${n.html}`)
  && (!k.colours || k.colours.test(measured(n.summary)));

/** Serious and critical findings of the page as it stands, known ones left out. */
export async function axeFindings(page, state, known = knownFindings) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    // The message frames hold the senders' own markup, which is not ours to judge.
    const result = await window.axe.run({ exclude: [['iframe']] }, { resultTypes: ['violations'], iframes: false });
    return result.violations.map((v) => ({ rule: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({ impact: n.impact, target: n.target.join(' '), html: n.html, summary: n.failureSummary })) }));
  });
  if (process.env.OV_A11Y_TALLY) tally(state, violations);
  const found = [];
  for (const v of violations) {
    for (const n of v.nodes) {
      if (n.impact !== 'serious' && n.impact !== 'critical') continue;
      if (known.some((k) => accepted(k, v.rule, state, n))) continue;
      found.push(`${n.impact} ${v.rule} (${v.help}) at ${n.target}: ${n.html.slice(0, 200)}${n.summary ? `\n    ${n.summary.replace(/\n/g, ' ')}` : ''}`);
    }
  }
  return found;
}

// With OV_A11Y_TALLY set to a file, every state's findings of every impact,
// known ones included, are counted into it (one JSON line a state), so the
// figures of a round can be read before and after a change:
// `node tests/browser/a11y-tally.mjs FILE` sums them.
function tally(state, violations) {
  const counts = { state, critical: 0, serious: 0, moderate: 0, minor: 0, rules: {}, where: {} };
  for (const v of violations) {
    for (const n of v.nodes) {
      counts[n.impact ?? v.impact] = (counts[n.impact ?? v.impact] ?? 0) + 1;
      counts.rules[v.rule] = (counts.rules[v.rule] ?? 0) + 1;
      (counts.where[v.rule] ??= []).push(n.target);
      // For contrast, the pair of colours axe measured, so each can be matched to its reason.
      const pair = v.rule === 'color-contrast' ? /contrast of ([\d.]+) \(foreground color: (#\w+), background color: (#\w+)/.exec(n.summary ?? '') : null;
      if (pair) (counts.pairs ??= []).push(`${pair[2]} on ${pair[3]} (${pair[1]}:1) at ${n.target}`);
    }
  }
  appendFileSync(process.env.OV_A11Y_TALLY, `${JSON.stringify(counts)}\n`);
}
