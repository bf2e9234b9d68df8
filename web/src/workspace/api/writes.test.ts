/// <reference types="node" />
// The list of the workspace's write calls, which the lint lets be named only inside a useWrite
// write function, is checked here against the API modules themselves: a call sent with a method
// that changes something is either listed as a write or named as a read sent that way, and every
// name listed is a call of its module. A write added tomorrow without a line fails here.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import * as workspace from '../index';
import writes from './writes.json';

const here = dirname(fileURLToPath(import.meta.url));

/** Each call of each `export const xApi = { … }` of the modules, with whether its text sends a changing method. */
function calls(): { object: string; name: string; changes: boolean }[] {
  return readdirSync(here).filter((f) => f.endsWith('.ts') && !f.endsWith('.test.ts')).flatMap((f) => {
    const text = readFileSync(join(here, f), 'utf8');
    return [...text.matchAll(/^export const (\w+Api) = \{\n([\s\S]*?)\n\};/gm)].flatMap(([, object, body]) =>
      // The comments' lines left out, each member starts a line at two spaces' indent.
      body.replace(/^ *(\/\*\*.*\*\/|\/\/.*)\n/gm, '').split(/\n(?= {2}(?:async )?\w+[(:])/).map((member) => {
        const name = member.match(/^ {2}(?:async )?(\w+)/)?.[1] ?? '';
        return { object, name, changes: /method: '(POST|PUT|PATCH|DELETE)'/.test(member) };
      }),
    );
  });
}

const listed = (table: Record<string, string[]>, object: string, name: string) => (table[object] ?? []).includes(name);

describe('the write calls the lint knows', () => {
  const found = calls();

  it('are read from the modules', () => {
    expect(found.length).toBeGreaterThan(50);
    expect(found.filter((c) => c.name === '').map((c) => c.object)).toEqual([]);
  });

  it('hold every call sent with a changing method, apart from the reads sent as a POST', () => {
    const unlisted = found.filter((c) => c.changes && !listed(writes.objects, c.object, c.name) && !listed(writes.readsSentAsPost, c.object, c.name));
    expect(unlisted).toEqual([]);
    const wronglyListed = found.filter((c) => !c.changes && listed(writes.objects, c.object, c.name));
    expect(wronglyListed).toEqual([]);
  });

  it('name only calls that exist', () => {
    const exported = workspace as unknown as Record<string, unknown>;
    for (const [object, names] of Object.entries({ ...writes.objects })) {
      for (const name of names) expect(typeof (exported[object] as Record<string, unknown> | undefined)?.[name], `${object}.${name}`).toBe('function');
    }
    for (const name of writes.functions) expect(typeof exported[name], name).toBe('function');
  });
});
