/// <reference types="node" />
// The folders' import rules: features depend one way on the shared layers and
// reach another feature only through its index.ts, never in a cycle. The frame's
// roots may also load a feature's tab.ts: a tab's own code, loaded when shown.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const src = dirname(fileURLToPath(import.meta.url));
const features = ['mail', 'compose', 'settings', 'onboarding', 'recurring', 'calendar', 'contacts', 'files', 'agents', 'updates'];
const shared = ['bridge', 'catalog', 'ui', 'shared', 'frame', 'signin', 'styles', 'workspace', 'pdf'];
const roots = ['frame/Root.tsx', 'frame/StartGate.tsx', 'frame/MainFrame.tsx'];

/** What each shared layer may import besides itself. */
const layerMay: Record<string, string[]> = {
  catalog: [],
  pdf: [],
  bridge: ['catalog', 'shared'],
  shared: ['bridge', 'catalog'],
  ui: ['bridge', 'catalog', 'shared', 'styles'],
  frame: ['ui', 'bridge', 'catalog', 'shared', 'styles'],
  signin: ['ui', 'bridge', 'catalog', 'shared', 'frame'],
  workspace: ['bridge', 'catalog', 'shared'],
};

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.tsx?$/.test(e.name) && !e.name.endsWith('.test.ts') ? [relative(src, path)] : [];
  });
}

interface Edge { from: string; to: string }

function edges(): Edge[] {
  return sources(src).flatMap((from) =>
    [...readFileSync(join(src, from), 'utf8').matchAll(/(?:from\s+|import\()\s*'(\.[^']+)'/g)].map((m) => ({
      from,
      to: normalize(join(dirname(from), m[1].split('?')[0])),
    })),
  );
}

const top = (path: string) => path.split('/')[0];
const isIndex = (to: string, folder: string) => to === folder || to === `${folder}/index`;
const isTab = (to: string, folder: string) => to === `${folder}/tab`;

function problem({ from, to }: Edge): string | null {
  const a = top(from);
  const b = top(to);
  if (a === b && a !== 'frame') return null;
  if (from === 'main.tsx') return null;
  if (b === 'frame' && roots.some((r) => to === r.replace(/\.tsx$/, '')) && !roots.includes(from)) return 'reaches into the frame root';
  if (a === b) return null;
  if (roots.includes(from) && (features.includes(b) || b === 'signin') && (isIndex(to, b) || isTab(to, b))) return null;
  if (features.includes(a)) {
    if (shared.includes(b)) return null;
    if (features.includes(b) && isIndex(to, b)) return null;
    return `reaches into ${b}/ past its index.ts`;
  }
  if (layerMay[a]?.includes(b)) return null;
  return `${a}/ may not import ${b}/`;
}

/** A feature's folder and, for a file in one of its sub-folders, that sub-folder ("contacts/people"). */
const subFolder = (path: string): string | null => {
  const parts = path.split('/');
  return features.includes(parts[0]) && parts.length > 2 ? `${parts[0]}/${parts[1]}` : null;
};
/** The sub-folder an import lands in: a folder's own index.ts, or a file in it. */
const targetSub = (to: string): string | null => {
  const parts = to.split('/');
  if (parts.length === 2 && features.includes(parts[0]) && statSync(join(src, to), { throwIfNoEntry: false })?.isDirectory()) return to;
  return subFolder(`${to}.ts`);
};
/** The files of a feature's own folder that mount its sub-folders' pages: they may import them. */
const featureFrames = ['contacts/ContactsPane.tsx', 'contacts/ContactsRail.tsx', 'contacts/index.ts', 'contacts/tab.ts'];

/** Inside one feature: sub-folders reach each other through their index.ts, and its loose files stay below them. */
function subProblem({ from, to }: Edge): string | null {
  if (top(from) !== top(to) || !features.includes(top(from))) return null;
  const a = subFolder(from);
  const b = targetSub(to);
  if (a === b || b === null) return a !== null && featureFrames.some((f) => to === f.replace(/\.tsx?$/, '')) ? 'reaches up into the page frame' : null;
  if (!isIndex(to, b)) return `reaches into ${b}/ past its index.ts`;
  if (a === null && !featureFrames.includes(from)) return `a loose file of ${top(from)}/ may not import ${b}/`;
  return null;
}

describe('the layout of src/', () => {
  const all = edges();

  it('keeps every import inside the rules of its folder', () => {
    const wrong = all.map((e) => ({ e, why: problem(e) })).filter((x) => x.why).map(({ e, why }) => `${e.from} → ${e.to}: ${why}`);
    expect(wrong).toEqual([]);
  });

  it('keeps the sub-folders of a feature apart: through their index.ts, above its loose files', () => {
    const wrong = all.map((e) => ({ e, why: subProblem(e) })).filter((x) => x.why).map(({ e, why }) => `${e.from} → ${e.to}: ${why}`);
    expect(wrong).toEqual([]);
  });

  it('has no cycle between the sub-folders of a feature', () => {
    const uses = new Map<string, Set<string>>();
    for (const { from, to } of all) {
      const a = subFolder(from);
      const b = targetSub(to);
      if (a && b && a !== b) uses.set(a, (uses.get(a) ?? new Set()).add(b));
    }
    const reaches = (a: string, b: string, seen = new Set<string>()): boolean =>
      [...(uses.get(a) ?? [])].some((n) => n === b || (!seen.has(n) && (seen.add(n), reaches(n, b, seen))));
    expect([...uses.keys()].filter((f) => reaches(f, f))).toEqual([]);
  });

  it('has no cycle between features', () => {
    const uses = new Map<string, Set<string>>();
    for (const { from, to } of all) {
      const a = top(from);
      const b = top(to);
      if (a !== b && features.includes(a) && features.includes(b)) uses.set(a, (uses.get(a) ?? new Set()).add(b));
    }
    const reaches = (a: string, b: string, seen = new Set<string>()): boolean =>
      [...(uses.get(a) ?? [])].some((n) => n === b || (!seen.has(n) && (seen.add(n), reaches(n, b, seen))));
    expect(features.filter((f) => reaches(f, f))).toEqual([]);
  });
});
