// The message frame's script carries its own copy of the dark colour rules (it runs inside the
// frame, admitted by its hash, and cannot import). This keeps the copy equal to `darkColours`:
// both run over the same documents and must make the same changes.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { darkenDocument } from './darkColours';

const source = readFileSync(new URL('./frame-script.js', import.meta.url), 'utf8');

const html = 'http://www.w3.org/1999/xhtml';
class FakeSvg {}

interface Node {
  tagName: string;
  bg: string;
  fg: string;
  children?: Node[];
  svg?: boolean;
}

type Written = Record<string, Record<string, string>>;

/** A document of fake elements in tree order; the changes each run writes, by element index. */
function documentOf(root: Node) {
  const all: Record<string, unknown>[] = [];
  const written: Written = {};
  const styles = new Map<unknown, { backgroundColor: string; color: string }>();
  const add = (n: Node, parent: unknown) => {
    const index = all.length;
    const el: Record<string, unknown> = n.svg ? Object.create(FakeSvg.prototype) : {};
    Object.assign(el, {
      tagName: n.tagName,
      parentElement: parent,
      namespaceURI: n.svg ? 'http://www.w3.org/2000/svg' : html,
      style: { setProperty: (prop: string, value: string) => ((written[index] ??= {})[prop] = value) },
      classList: { contains: (c: string) => c === 'ov-dark' },
      getBoundingClientRect: () => ({ height: 100 }),
    });
    all.push(el);
    styles.set(el, { backgroundColor: n.bg, color: n.fg });
    for (const c of n.children ?? []) add(c, el);
  };
  add(root, null);
  const getComputedStyle = (el: unknown) => styles.get(el)!;
  const doc = {
    documentElement: all[0],
    getElementsByTagName: () => all,
    getElementById: () => all[0],
    addEventListener: () => {},
    defaultView: { getComputedStyle },
  };
  return { doc, getComputedStyle, written };
}

function byFrameScript(root: Node): Written {
  const { doc, getComputedStyle, written } = documentOf(root);
  const window = { addEventListener: () => {} };
  const run = new Function('document', 'getComputedStyle', 'parent', 'window', 'SVGElement', 'ResizeObserver', source);
  run(doc, getComputedStyle, { postMessage: () => {} }, window, FakeSvg, undefined);
  return written;
}

function byModule(root: Node): Written {
  const { doc, written } = documentOf(root);
  darkenDocument(doc as unknown as Document, null);
  return written;
}

const text = (fg: string, bg = 'rgba(0, 0, 0, 0)'): Node => ({ tagName: 'SPAN', bg, fg });

const documents: [string, Node][] = [
  ['a white newsletter with dark text', {
    tagName: 'HTML', bg: 'rgb(255, 255, 255)', fg: 'rgb(0, 0, 0)', children: [
      { tagName: 'BODY', bg: 'rgba(0, 0, 0, 0)', fg: 'rgb(20, 22, 27)', children: [text('rgb(34, 34, 34)'), text('rgb(120, 120, 120)')] },
    ],
  }],
  ['tinted boxes, a dark banner and half-transparent fills', {
    tagName: 'HTML', bg: 'rgba(0, 0, 0, 0)', fg: 'rgb(0, 0, 0)', children: [
      { tagName: 'DIV', bg: 'rgb(255, 230, 150)', fg: 'rgb(60, 40, 0)', children: [text('rgb(90, 60, 10)'), text('rgb(255, 255, 255)')] },
      { tagName: 'DIV', bg: 'rgb(20, 20, 60)', fg: 'rgb(10, 10, 30)', children: [text('rgb(200, 200, 255)')] },
      { tagName: 'P', bg: 'rgba(200, 220, 255, 0.4)', fg: 'rgb(0, 0, 80)' },
      { tagName: 'TD', bg: 'rgb(1 2 3 / 50%)', fg: 'rgb(40, 40, 40)' },
    ],
  }],
  ['what both leave alone: images, scripts and drawings', {
    tagName: 'HTML', bg: 'rgb(255, 255, 255)', fg: 'rgb(0, 0, 0)', children: [
      { tagName: 'IMG', bg: 'rgb(255, 255, 200)', fg: 'rgb(0, 0, 0)' },
      { tagName: 'SCRIPT', bg: 'rgb(255, 255, 200)', fg: 'rgb(0, 0, 0)' },
      { tagName: 'circle', bg: 'rgb(255, 255, 200)', fg: 'rgb(0, 0, 0)', svg: true },
    ],
  }],
];

describe('the frame script\'s dark colours', () => {
  it.each(documents)('match the dark colour module on %s', (_name, root) => {
    const expected = byModule(root);
    expect(Object.keys(expected).length).toBeGreaterThan(0);
    expect(byFrameScript(root)).toEqual(expected);
  });
});
