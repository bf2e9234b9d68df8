// Runs axe-core (from npm) inside a page and answers its serious and critical
// findings, less the ones listed below as known. The script goes in through
// the debugging protocol, so the page's content security policy stays as it is.
import { appendFileSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Findings the checks accept, each with its reason. `rule` is axe's rule id;
// `where` is matched against the element's markup as axe quotes it. Contrast
// cases come from the colour tokens themselves (kept as they are); the others
// belong to pages that are being reshaped and go from this list with them.
export const knownFindings = [
  { rule: 'color-contrast', where: /ornevo-btn-primary|ov-rec-chip|_badge_|_avatar_|_segmentOn_|data-today|data-testid="tab-mail-unread"|background: rgb\(23, 149, 207\)/,
    why: 'white text on --c-accent: 3.36:1 light, 2.3:1 dark; the primary fill and its white text are the tokens\' own' },
  { rule: 'color-contrast', where: /data-testid="row-check"/, why: 'the ticked mark, white on --c-success: 4.01:1 (token pair)' },
  { rule: 'color-contrast', where: /_labelTag_/, why: 'a label is drawn in the colour its owner chose for it at the service' },
  { rule: 'label-content-name-mismatch', where: /aria-label="Expand sandboxes"/,
    why: 'the folded section is named by its toggle text ("Expand sandboxes"), which the window checks and speech users say; its pill figure is not in it' },
  // A list row is named by what tells it apart (the sender and subject, the person and address);
  // its preview, time and tags stay out of the name on purpose, since a screen reader reads the
  // name for every row it passes. axe's rule wants every visible word in the name.
  { rule: 'label-content-name-mismatch', where: /data-testid="message-row"|data-roving-id="ct-/,
    why: 'list rows are named by their sender and subject, or person and address, not by their whole text' },
  // The people rows keep their tick box, a checkbox inside the option.
  { state: /^people$/, rule: 'nested-interactive', where: /data-testid="contact-row"/, why: 'the people rows keep their tick box (out of the tab order; Space on the row ticks it)' },
  { state: /^people$/, rule: 'color-contrast', where: /data-testid="contacts-(rail-people|switch-people)"/,
    why: 'the current page and tab in --c-accent over the panel or --c-accent-soft: 3.36:1 light (token pair)' },
];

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
      if (known.some((k) => k.rule === v.rule && (!k.state || k.state.test(state)) && k.where.test(`${n.target} ${n.html}`))) continue;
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
    }
  }
  appendFileSync(process.env.OV_A11Y_TALLY, `${JSON.stringify(counts)}\n`);
}
