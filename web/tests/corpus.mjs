// Where the shared test corpus is, for node tests and scripts: $OV_CORPUS,
// else shared/corpus beside the source tree (where CI lays it) — the same rule
// as the engine's tests and tools/corpus.sh. A test whose corpus is not there
// says so in one line and skips; under CI (CI=true) it fails instead.
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoDir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export const corpusRoot = () => resolve(process.env.OV_CORPUS || join(repoDir, '..', 'shared', 'corpus'));

// The corpus file at `relative` (e.g. 'sheets/sheets.tar.xz'), or null after
// one line saying it is missing; throws under CI.
export function corpusFile(relative, what) {
  const path = join(corpusRoot(), relative);
  if (existsSync(path)) return path;
  if (process.env.CI === 'true') throw new Error(`${what} is missing: ${path} (set OV_CORPUS)`);
  console.log(`skipped: ${what} is not on this machine: ${path} (set OV_CORPUS)`);
  return null;
}
