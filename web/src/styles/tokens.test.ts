// Every colour token has a light and a dark value, and every token a component
// reads is declared: a misspelt var(--c-…) silently falls back to nothing.
/// <reference types="node" />
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
const src = join(here, '..');
const tokens = readFileSync(join(here, 'tokens.css'), 'utf8');

function block(selector: string): Set<string> {
  const at = tokens.indexOf(`${selector} {`);
  const body = tokens.slice(at, tokens.indexOf('}', at));
  return new Set([...body.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
}

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.(tsx?|css)$/.test(e.name) && !e.name.endsWith('.test.ts') ? [path] : [];
  });
}

describe('colour tokens', () => {
  const light = block(':root');
  const dark = block(':root.dark');

  it('gives every colour token a dark value and nothing else', () => {
    const colours = [...light].filter((t) => t.startsWith('--c-'));
    expect(colours.length).toBeGreaterThan(20);
    expect([...dark].sort()).toEqual(colours.sort());
  });

  it('declares every token the interface reads', () => {
    const missing = sources(src).flatMap((file) =>
      [...readFileSync(file, 'utf8').matchAll(/var\((--(?:c|font)-[\w-]+)/g)]
        .map((m) => m[1])
        .filter((t) => !light.has(t))
        .map((t) => `${t} in ${file.slice(src.length + 1)}`),
    );
    expect(missing).toEqual([]);
  });
});
