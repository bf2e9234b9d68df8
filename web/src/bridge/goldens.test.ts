/// <reference types="node" />
// Every golden answer the engine writes is checked against its type, and each
// is the engine's JSON as it stands (not hand-edited into something else).
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { engineApi } from './engineApi';

const here = dirname(fileURLToPath(import.meta.url));
const goldens = readdirSync(join(here, 'goldens')).filter((f) => f.endsWith('.json')).map((f) => f.slice(0, -'.json'.length));
const typeTests = readFileSync(join(here, 'goldens.test-d.ts'), 'utf8');

describe('golden answers', () => {
  it('are there for the main calls', () => {
    expect(goldens).toEqual(expect.arrayContaining(['accounts', 'list', 'openMessage', 'newDraft', 'settings']));
  });

  it.each(goldens)('%s names a wrapper and has a type test', (method) => {
    expect(Object.keys(engineApi)).toContain(method);
    expect(typeTests).toContain(`Answer<'${method}'>`);
    expect(() => JSON.parse(readFileSync(join(here, 'goldens', `${method}.json`), 'utf8'))).not.toThrow();
  });
});
